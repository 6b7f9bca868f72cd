#include "dispatch.hpp"

#include "commands/asyncapi.hpp"
#include "commands/hooks.hpp"
#include "commands/init.hpp"
#include "commands/new.hpp"
#include "commands/openapi.hpp"
#include "commands/patch.hpp"
#include "commands/schema.hpp"
#include "commands/status.hpp"
#include "commands/validate.hpp"
#include "commands/github.hpp"
#include "repository.hpp"
#include "tui/run.hpp"

namespace vrw {

namespace {

struct Dispatcher {
    std::string_view display_name;
    const fs::path &cwd;

    Result<CommandOutput> operator()(const InitCommand &) const { return init_command(cwd, display_name); }
    Result<CommandOutput> operator()(const NewArgs &args) const { return run_new(cwd, display_name, args); }
    Result<CommandOutput> operator()(const OpenApiArgs &args) const
    {
        return run_openapi(cwd, display_name, args);
    }
    Result<CommandOutput> operator()(const AsyncApiArgs &args) const
    {
        auto root = find_initialized_root(cwd, display_name);
        if (!root) {
            return fail(std::move(root.error()));
        }
        return run_asyncapi_on_root(*root, cwd, args);
    }
    Result<CommandOutput> operator()(const SchemaArgs &args) const
    {
        return run_schema(cwd, display_name, args);
    }
    Result<CommandOutput> operator()(const UiCommand &) const
    {
        auto root = find_initialized_root(cwd, display_name);
        if (!root) {
            return fail(std::move(root.error()));
        }
        if (auto ran = tui::run_ui(*root); !ran) {
            return fail(std::move(ran.error()));
        }
        return CommandOutput{};
    }
    Result<CommandOutput> operator()(const PatchArgs &args) const
    {
        return run_patch(cwd, display_name, args);
    }
    Result<CommandOutput> operator()(const StatusArgs &args) const
    {
        return status_command(cwd, display_name, args.workstream, args.command, ItemKind::workstream);
    }
    Result<CommandOutput> operator()(const HooksArgs &args) const
    {
        auto root = find_initialized_root(cwd, display_name);
        if (!root) {
            return fail(std::move(root.error()));
        }
        return run_hooks_install(*root, args.install.force);
    }
    Result<CommandOutput> operator()(const GithubArgs &args) const
    {
        return github_command(cwd, args);
    }
    Result<CommandOutput> operator()(const ValidateArgs &args) const
    {
        return validate_command(cwd, display_name, args);
    }
};

} // namespace

Result<CommandOutput> dispatch_command(Command command, std::string_view display_name, const fs::path &cwd)
{
    return std::visit(Dispatcher{display_name, cwd}, command);
}

} // namespace vrw

#include "dispatch.hpp"

#include "commands/init.hpp"
#include "github/command.hpp"
#include "repository.hpp"

namespace vrw {

namespace {

Result<CommandOutput> not_available(std::string_view command)
{
    return fail("The `" + std::string(command) + "` command is not available in this build.");
}

struct Dispatcher {
    std::string_view display_name;
    const fs::path &cwd;

    Result<CommandOutput> operator()(const InitCommand &) const { return init_command(cwd, display_name); }
    Result<CommandOutput> operator()(const NewArgs &) const { return not_available("new"); }
    Result<CommandOutput> operator()(const OpenApiArgs &) const { return not_available("openapi"); }
    Result<CommandOutput> operator()(const AsyncApiArgs &) const
    {
        auto root = find_initialized_root(cwd, display_name);
        if (!root) {
            return fail(std::move(root.error()));
        }
        return not_available("asyncapi");
    }
    Result<CommandOutput> operator()(const SchemaArgs &) const { return not_available("schema"); }
    Result<CommandOutput> operator()(const UiCommand &) const
    {
        auto root = find_initialized_root(cwd, display_name);
        if (!root) {
            return fail(std::move(root.error()));
        }
        return not_available("ui");
    }
    Result<CommandOutput> operator()(const PatchArgs &) const { return not_available("patch"); }
    Result<CommandOutput> operator()(const StatusArgs &) const { return not_available("status"); }
    Result<CommandOutput> operator()(const HooksArgs &) const
    {
        auto root = find_initialized_root(cwd, display_name);
        if (!root) {
            return fail(std::move(root.error()));
        }
        return not_available("hooks");
    }
    Result<CommandOutput> operator()(const GithubArgs &args) const
    {
        return github::github_command(cwd, display_name, args);
    }
    Result<CommandOutput> operator()(const ValidateArgs &) const { return not_available("validate"); }
};

} // namespace

Result<CommandOutput> dispatch_command(Command command, std::string_view display_name, const fs::path &cwd)
{
    return std::visit(Dispatcher{display_name, cwd}, command);
}

} // namespace vrw

#include "commands/validate.hpp"

#include "contracts/json_schema.hpp"
#include "contracts/yaml_contract.hpp"
#include "repository.hpp"
#include "status/items.hpp"
#include "status/status_document.hpp"

namespace vrw {

namespace {

// The contract operations take a target as typed; a root-relative text makes them find the path as `validate`
// reports it. The raw bytes are kept, so that a folder whose name is not valid UTF-8 is still found.
std::string root_relative_target(const fs::path &root, const fs::path &path)
{
    return relative_to(root, path).native();
}

Result<CommandOutput> validate_repository(const fs::path &root, const fs::path &cwd)
{
    const auto workstreams = list_items(root, ItemKind::Workstream);
    if (!workstreams) {
        return fail(workstreams.error());
    }
    const auto patches = list_items(root, ItemKind::Patch);
    if (!patches) {
        return fail(patches.error());
    }
    std::uint64_t contracts_checked = 0;
    for (const fs::path &workstream : *workstreams) {
        if (auto checked = validate_workstream(root, cwd, workstream, contracts_checked); !checked) {
            return fail(checked.error());
        }
    }
    for (const fs::path &patch : *patches) {
        if (auto parsed = parse_status_file(patch); !parsed) {
            return fail(parsed.error());
        }
    }
    return CommandOutput{"Repository validation passed.",
                         "Workstreams checked: " + std::to_string(workstreams->size()),
                         "Patches checked: " + std::to_string(patches->size()),
                         "Contracts checked: " + std::to_string(contracts_checked)};
}

} // namespace

Result<CommandOutput> validate_command(const fs::path &cwd, std::string_view display_name,
                                       const ValidateArgs &args)
{
    const auto root = find_repo_root(cwd);
    if (!root) {
        return fail(root.error());
    }
    if (auto initialized = ensure_initialized(*root, display_name); !initialized) {
        return fail(initialized.error());
    }
    if (!args.target) {
        return validate_repository(*root, cwd);
    }
    const std::string &target = *args.target;
    // A target is a workstream first; failing that, for whatever reason, a patch.
    if (const auto workstream = resolve_item(*root, target, ItemKind::Workstream)) {
        std::uint64_t contracts_checked = 0;
        if (auto checked = validate_workstream(*root, cwd, *workstream, contracts_checked); !checked) {
            return fail(checked.error());
        }
        return CommandOutput{"Validated workstream: " + item_display_name(ItemKind::Workstream, *workstream),
                             "Status metadata: OK",
                             "Contracts checked: " + std::to_string(contracts_checked)};
    }
    if (const auto patch = resolve_item(*root, target, ItemKind::Patch)) {
        if (auto parsed = parse_status_file(*patch); !parsed) {
            return fail(parsed.error());
        }
        return CommandOutput{"Validated patch: " + item_display_name(ItemKind::Patch, *patch),
                             "Status metadata: OK"};
    }
    return fail("Tracked item not found: " + target +
                ". Use a workstream id/name or patch id/name from workflow/workstreams or workflow/patches.");
}

Status validate_workstream(const fs::path &root, const fs::path &cwd, const fs::path &workstream,
                           std::uint64_t &contracts_checked)
{
    if (auto parsed = parse_status_file(workstream / "STATUS.md"); !parsed) {
        return fail(parsed.error());
    }
    const fs::path contracts = workstream / "contracts";
    if (const fs::path openapi = contracts / "openapi.yaml"; is_file(openapi)) {
        const auto checked =
            contracts::validate_openapi_contract(root, cwd, root_relative_target(root, openapi));
        if (!checked) {
            return fail(checked.error());
        }
        ++contracts_checked;
    }
    if (const fs::path asyncapi = contracts / "asyncapi.yaml"; is_file(asyncapi)) {
        const auto checked =
            contracts::validate_asyncapi_contract(root, cwd, root_relative_target(root, asyncapi));
        if (!checked) {
            return fail(checked.error());
        }
        ++contracts_checked;
    }
    if (const fs::path schemas = contracts / "schemas"; is_dir(schemas)) {
        const auto checked = contracts::validate_json_schemas(root, cwd, root_relative_target(root, schemas));
        if (!checked) {
            return fail(checked.error());
        }
        contracts_checked += checked->size();
    }
    return {};
}

} // namespace vrw

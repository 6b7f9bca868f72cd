#include "commands/validate.hpp"

#include "context.hpp"
#include "contracts/contract_paths.hpp"
#include "contracts/json_schema.hpp"
#include "contracts/yaml_contract.hpp"
#include "repository.hpp"
#include "status/items.hpp"
#include "status/status_document.hpp"

namespace vrw {

namespace {

// The contracts of a workstream go to the contract checks as root-relative targets (raw bytes, so that a
// folder whose name is not valid UTF-8 is still found), which the checks look for first relative to the
// current directory. When that directory is the root, such a target names the very file found here, and the
// checks take the file as read here: one lookup of each path instead of three.

// The OpenAPI or AsyncAPI contract at `rel` (from the root), when it is a regular file.
Status check_yaml_contract(const fs::path &root, const fs::path &cwd, const fs::path &rel,
                           contracts::ContractKind kind, std::uint64_t &contracts_checked)
{
    if (cwd == root) {
        const auto text = context::failed_to_read(read_text_file_if_regular(root / rel), rel);
        if (!text) {
            return fail(text.error());
        }
        if (!*text) {
            return {};
        }
        if (auto checked = contracts::check_contract_text(**text, kind, rel); !checked) {
            return fail(checked.error());
        }
    } else {
        if (!is_file(root / rel)) {
            return {};
        }
        const auto checked = kind == contracts::ContractKind::OpenApi
                                 ? contracts::validate_openapi_contract(root, cwd, rel.native())
                                 : contracts::validate_asyncapi_contract(root, cwd, rel.native());
        if (!checked) {
            return fail(checked.error());
        }
    }
    ++contracts_checked;
    return {};
}

// The JSON Schema files in the folder at `rel` (from the root), when it is a directory.
Status check_schema_folder(const fs::path &root, const fs::path &cwd, const fs::path &rel,
                           std::uint64_t &contracts_checked)
{
    Result<std::vector<fs::path>> checked;
    if (cwd == root) {
        auto entries = list_directory(root / rel);
        if (!entries) {
            if (!is_dir(root / rel)) {
                return {};
            }
            return fail(context::list_failure(std::move(entries.error()), rel));
        }
        checked = contracts::validate_json_schema_files(root, cwd, rel.native(),
                                                        contracts::json_files_in(rel, *entries));
    } else {
        if (!is_dir(root / rel)) {
            return {};
        }
        checked = contracts::validate_json_schemas(root, cwd, rel.native());
    }
    if (!checked) {
        return fail(checked.error());
    }
    contracts_checked += checked->size();
    return {};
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
    const fs::path contracts = relative_to(root, workstream) / "contracts";
    if (auto checked = check_yaml_contract(root, cwd, contracts / "openapi.yaml",
                                           contracts::ContractKind::OpenApi, contracts_checked);
        !checked) {
        return checked;
    }
    if (auto checked = check_yaml_contract(root, cwd, contracts / "asyncapi.yaml",
                                           contracts::ContractKind::AsyncApi, contracts_checked);
        !checked) {
        return checked;
    }
    return check_schema_folder(root, cwd, contracts / "schemas", contracts_checked);
}

} // namespace vrw

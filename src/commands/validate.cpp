#include "commands/validate.hpp"

#include "context.hpp"
#include "contracts/contract_paths.hpp"
#include "contracts/json_schema.hpp"
#include "contracts/yaml_contract.hpp"
#include "status/documents.hpp"
#include "status/items.hpp"
#include "status/status_document.hpp"

namespace vrw {

namespace {

// The contracts of a workstream go to the contract checks as root-relative targets (raw bytes, so that a
// folder whose name is not valid UTF-8 is still found), which the checks look for first relative to the
// current directory, then under the root.

// The OpenAPI or AsyncAPI contract at `rel` (from the root), when it is a regular file, through the contract
// checks' own lookup of `rel`.
Status check_yaml_contract(const fs::path &root, const fs::path &cwd, const fs::path &rel,
                           contracts::ContractKind kind, std::uint64_t &contracts_checked)
{
    if (!is_file(root / rel)) {
        return {};
    }
    const auto checked = contracts::validate_yaml_contract(root, cwd, kind, rel.native());
    if (!checked) {
        return fail(checked.error());
    }
    ++contracts_checked;
    return {};
}

// The same for the OpenAPI or AsyncAPI contract at `rel` from the current directory, which is the root: the
// file found here is the one the lookup would find, and is checked as read here.
Status check_yaml_contract_here(const fs::path &root, const fs::path &rel, contracts::ContractKind kind,
                                std::uint64_t &contracts_checked)
{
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
    ++contracts_checked;
    return {};
}

// The JSON Schema files in the folder at `rel` (from the root), when it is a directory, through the contract
// checks' own lookup of `rel`.
Status check_schema_folder(const fs::path &root, const fs::path &cwd, const fs::path &rel,
                           std::uint64_t &contracts_checked)
{
    if (!is_dir(root / rel)) {
        return {};
    }
    const auto checked = contracts::validate_json_schemas(root, cwd, rel.native());
    if (!checked) {
        return fail(checked.error());
    }
    contracts_checked += checked->size();
    return {};
}

// The same for the folder at `rel` from the current directory, which is the root: its files as listed here.
Status check_schema_folder_here(const fs::path &root, const fs::path &rel, std::uint64_t &contracts_checked)
{
    auto entries = list_directory(root / rel);
    if (!entries) {
        if (!is_dir(root / rel)) {
            return {};
        }
        return fail(context::list_failure(std::move(entries.error()), rel));
    }
    const auto checked = contracts::validate_json_schema_files(root, root, rel.native(),
                                                               contracts::json_files_in(rel, *entries));
    if (!checked) {
        return fail(checked.error());
    }
    contracts_checked += checked->size();
    return {};
}

// The contracts of the workstream whose folder is `rel` from the root, in order: OpenAPI, AsyncAPI, then the
// JSON Schemas.
Status check_contracts(const fs::path &root, const fs::path &cwd, const std::string &rel,
                       std::uint64_t &contracts_checked)
{
    // Joined as `rel / "contracts"` joins them: no second '/' after one that ends `rel`.
    const std::string contracts = rel + (rel.empty() || rel.back() == '/' ? "contracts/" : "/contracts/");
    const std::string openapi = contracts + "openapi.yaml";
    const std::string asyncapi = contracts + "asyncapi.yaml";
    const std::string schemas = contracts + "schemas";
    // From the root, a root-relative target names the very file found there, so the checks take each file as
    // read here: one lookup of each path instead of three. Going through the checks' lookup from the root
    // too was measured (Release build, warm cache, 10,000 workstreams and 10,000 patches) at 1.44 times the
    // time of `vrw validate`: 1.68 s against 1.17 s; at 1,000, 211.6 M against 180.8 M instructions and
    // 36,072 against 29,072 system calls.
    if (cwd == root) {
        if (auto checked =
                check_yaml_contract_here(root, openapi, contracts::ContractKind::openapi, contracts_checked);
            !checked) {
            return checked;
        }
        if (auto checked = check_yaml_contract_here(root, asyncapi, contracts::ContractKind::asyncapi,
                                                    contracts_checked);
            !checked) {
            return checked;
        }
        return check_schema_folder_here(root, schemas, contracts_checked);
    }
    if (auto checked =
            check_yaml_contract(root, cwd, openapi, contracts::ContractKind::openapi, contracts_checked);
        !checked) {
        return checked;
    }
    if (auto checked =
            check_yaml_contract(root, cwd, asyncapi, contracts::ContractKind::asyncapi, contracts_checked);
        !checked) {
        return checked;
    }
    return check_schema_folder(root, cwd, schemas, contracts_checked);
}

// The items folder of `kind` opened, for reading the status files in it by their names; none when it has no
// items.
Result<Fd> open_items_folder(const fs::path &folder, const std::vector<std::string> &names)
{
    if (names.empty()) {
        return Fd();
    }
    auto opened = open_directory(folder);
    if (!opened) {
        return fail(
            context::list_failure(ListError{ListError::Stage::open, {}, std::move(opened.error())}, folder));
    }
    return opened;
}

Result<CommandOutput> validate_repository(const fs::path &root, const fs::path &cwd)
{
    const auto workstreams = list_item_names(root, ItemKind::workstream);
    if (!workstreams) {
        return fail(workstreams.error());
    }
    const auto patches = list_item_names(root, ItemKind::patch);
    if (!patches) {
        return fail(patches.error());
    }
    // Status files are opened from their items folder and contract paths joined as text: with tens of
    // thousands of files, looking every path up from the root again and splitting it into components cost
    // as much as reading them.
    const fs::path workstreams_folder = items_dir(root, ItemKind::workstream);
    const auto workstreams_fd = open_items_folder(workstreams_folder, *workstreams);
    if (!workstreams_fd) {
        return fail(workstreams_fd.error());
    }
    const std::string workstreams_rel = "workflow/" + std::string(folder_word(ItemKind::workstream)) + "/";
    std::uint64_t contracts_checked = 0;
    for (const std::string &name : *workstreams) {
        if (auto parsed = parse_status_file_at(*workstreams_fd, workstreams_folder, name + "/STATUS.md");
            !parsed) {
            return fail(parsed.error());
        }
        if (auto checked = check_contracts(root, cwd, workstreams_rel + name, contracts_checked); !checked) {
            return fail(checked.error());
        }
    }
    const fs::path patches_folder = items_dir(root, ItemKind::patch);
    const auto patches_fd = open_items_folder(patches_folder, *patches);
    if (!patches_fd) {
        return fail(patches_fd.error());
    }
    for (const std::string &name : *patches) {
        if (auto parsed = parse_status_file_at(*patches_fd, patches_folder, name); !parsed) {
            return fail(parsed.error());
        }
    }
    return CommandOutput{"Repository validation passed.",
                         "Workstreams checked: " + std::to_string(workstreams->size()),
                         "Patches checked: " + std::to_string(patches->size()),
                         "Contracts checked: " + std::to_string(contracts_checked)};
}

} // namespace

Result<CommandOutput> validate_command(const fs::path &root, const fs::path &cwd, const ValidateArgs &args)
{
    if (!args.target) {
        return validate_repository(root, cwd);
    }
    const std::string &target = *args.target;
    // A target is a workstream first; failing that, for whatever reason, a patch.
    if (const auto workstream = resolve_item(root, target, ItemKind::workstream)) {
        std::uint64_t contracts_checked = 0;
        if (auto checked = validate_workstream(root, cwd, *workstream, contracts_checked); !checked) {
            return fail(checked.error());
        }
        return CommandOutput{"Validated workstream: " + item_display_name(ItemKind::workstream, *workstream),
                             "Status metadata: OK",
                             "Contracts checked: " + std::to_string(contracts_checked)};
    }
    if (const auto patch = resolve_item(root, target, ItemKind::patch)) {
        if (auto parsed = parse_status_file(*patch); !parsed) {
            return fail(parsed.error());
        }
        return CommandOutput{"Validated patch: " + item_display_name(ItemKind::patch, *patch),
                             "Status metadata: OK"};
    }
    return fail("Tracked item not found: " + target +
                ". Use a workstream id/name or patch id/name from workflow/workstreams or workflow/patches.");
}

Status validate_workstream(const fs::path &root, const fs::path &cwd, const fs::path &workstream,
                           std::uint64_t &contracts_checked)
{
    if (auto parsed = parse_status_file(workstream / k_status_file_name); !parsed) {
        return fail(parsed.error());
    }
    return check_contracts(root, cwd, relative_to(root, workstream).native(), contracts_checked);
}

} // namespace vrw

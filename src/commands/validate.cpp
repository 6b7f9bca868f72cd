#include "commands/validate.hpp"

#include "contracts/contract_paths.hpp"
#include "contracts/json_schema.hpp"
#include "contracts/yaml_contract.hpp"
#include "model/items.hpp"
#include "model/status_document.hpp"
#include "platform/error_context.hpp"

#include <optional>
#include <string>

namespace vrw::commands {

namespace {

// The contract checks of a workstream in the order both walks take them: the OpenAPI and AsyncAPI contracts
// at their default files, then (no kind) the folder of its JSON Schemas.
constexpr std::optional<contracts::ContractKind> k_contract_checks[] = {
    contracts::ContractKind::openapi, contracts::ContractKind::asyncapi, std::nullopt};

// How a walk reaches a workstream's contracts. Each check skips, without a message, a contract that is absent
// or not of its kind of entry (a regular file for a YAML contract, a directory for the schemas).
class WorkstreamContracts {
  public:
    virtual ~WorkstreamContracts() = default;

    // The contracts of the workstream folder `folder` (as the two checks below take it, ending with '/'
    // unless it is empty), in the order of `k_contract_checks`. Adds the files checked to
    // `contracts_checked`.
    Status check(const std::string &folder, std::uint64_t &contracts_checked) const
    {
        for (const std::optional<contracts::ContractKind> kind : k_contract_checks) {
            std::string at = folder;
            at += kind ? contracts::default_contract_file(*kind) : contracts::k_schemas_folder;
            VRW_TRY(kind ? check_yaml(at, *kind, contracts_checked) : check_schemas(at, contracts_checked));
        }
        return {};
    }

  private:
    // The OpenAPI or AsyncAPI contract at `at`, when it is a regular file.
    virtual Status check_yaml(const std::string &at, contracts::ContractKind kind,
                              std::uint64_t &contracts_checked) const = 0;
    // The JSON Schema files in the folder at `at`, when it is a directory.
    virtual Status check_schemas(const std::string &at, std::uint64_t &contracts_checked) const = 0;
};

// The contracts of a workstream go to the contract checks as root-relative targets (raw bytes, so that a
// folder whose name is not valid UTF-8 is still found), which the checks look for first relative to the
// current directory, then under the root.
class ContractsByPath final : public WorkstreamContracts {
  public:
    ContractsByPath(const fs::path &root, const fs::path &cwd) : m_root(root), m_cwd(cwd) {}

    // The contracts of the workstream whose folder is `rel` from the root.
    Status check_folder(const std::string &rel, std::uint64_t &contracts_checked) const
    {
        // Joined as `rel / file` joins them: no second '/' after one that ends `rel`.
        return check(rel.empty() || rel.back() == '/' ? rel : rel + "/", contracts_checked);
    }

  private:
    // `at` is the contract's path from the root, looked up by the contract checks themselves.
    Status check_yaml(const std::string &at, contracts::ContractKind kind,
                      std::uint64_t &contracts_checked) const override
    {
        if (!is_file(m_root / at)) {
            return {};
        }
        VRW_TRY(contracts::validate_yaml_contract(m_root, m_cwd, kind, at));
        ++contracts_checked;
        return {};
    }

    Status check_schemas(const std::string &at, std::uint64_t &contracts_checked) const override
    {
        if (!is_dir(m_root / at)) {
            return {};
        }
        const auto checked = contracts::validate_json_schemas(m_root, m_cwd, at);
        VRW_TRY(checked);
        contracts_checked += checked->size();
        return {};
    }

    const fs::path &m_root;
    const fs::path &m_cwd;
};

// From the root, a root-relative target names the very file found there, so the contracts of the workstreams
// in the repository are each taken as read here: one lookup of each path instead of the checks' three, which
// weigh on a large repository (`make bench`, bench/NOTES.md). The files are opened from the workstreams
// folder, not by their paths from `/`, whose every component the kernel would look up again for every file.
class ContractsHere final : public WorkstreamContracts {
  public:
    // `workstreams` is the workstreams folder, opened; `workstreams_rel` its path from the root, ending with
    // '/'.
    ContractsHere(const fs::path &root, const Fd &workstreams, const std::string &workstreams_rel)
        : m_root(root), m_workstreams(workstreams), m_workstreams_rel(workstreams_rel)
    {
    }

    // The contracts of the workstream `name`.
    Status check_named(std::string_view name, std::uint64_t &contracts_checked) const
    {
        return check(std::string(name) + "/", contracts_checked);
    }

  private:
    // `at` is the contract's path from the workstreams folder.
    Status check_yaml(const std::string &at, contracts::ContractKind kind,
                      std::uint64_t &contracts_checked) const override
    {
        auto text = read_text_file_if_regular_at(m_workstreams, at);
        if (!text) {
            return fail(context::failed_to_read(std::move(text.error()), rel(at)));
        }
        if (!*text) {
            return {};
        }
        VRW_TRY(contracts::check_contract_text(**text, kind, m_workstreams_rel + at));
        ++contracts_checked;
        return {};
    }

    Status check_schemas(const std::string &at, std::uint64_t &contracts_checked) const override
    {
        const std::string schemas_rel = m_workstreams_rel + at;
        auto entries = [&]() -> std::expected<std::pair<Fd, std::vector<DirEntry>>, ListError> {
            auto opened = open_directory_at(m_workstreams, at);
            if (!opened) {
                return std::unexpected(ListError{ListError::Stage::open, {}, std::move(opened.error())});
            }
            auto listed = list_open_directory(*opened);
            if (!listed) {
                return std::unexpected(std::move(listed.error()));
            }
            return std::pair{std::move(*opened), std::move(*listed)};
        }();
        if (!entries) {
            // Not a folder, or not there: no schemas. Looked up only when the listing failed.
            if (!is_dir(m_root / schemas_rel)) {
                return {};
            }
            return fail(context::list_failure(std::move(entries.error()), schemas_rel));
        }
        const auto checked =
            contracts::validate_json_schema_folder(entries->first, schemas_rel, entries->second);
        VRW_TRY(checked);
        contracts_checked += *checked;
        return {};
    }

    // The path from the root of `at` (from the workstreams folder), as messages name it.
    fs::path rel(const std::string &at) const { return fs::path(m_workstreams_rel + at); }

    const fs::path &m_root;
    const Fd &m_workstreams;
    const std::string &m_workstreams_rel;
};

Result<CommandOutput> validate_repository(const fs::path &root, const fs::path &cwd)
{
    const auto workstreams = model::list_item_names(root, model::ItemKind::workstream);
    VRW_TRY(workstreams);
    const auto patches = model::list_item_names(root, model::ItemKind::patch);
    VRW_TRY(patches);
    // Status files are opened from their items folder, left open by the listing, and contract paths joined
    // as text: with tens of thousands of files, looking every path up from the root again and splitting it
    // into components cost as much as reading them.
    const fs::path workstreams_folder = model::items_folder(root, model::ItemKind::workstream);
    const std::string workstreams_rel = std::string(model::items_folder(model::ItemKind::workstream)) + "/";
    const ContractsHere contracts_here(root, workstreams->folder(), workstreams_rel);
    const ContractsByPath contracts_by_path(root, cwd);
    const bool from_root = cwd == root;
    std::uint64_t contracts_checked = 0;
    model::StatusFileReader workstream_status(workstreams->folder(), workstreams_folder);
    std::string relative;
    for (std::size_t i = 0; i < workstreams->size(); ++i) {
        const std::string_view name = workstreams->name(i);
        workstreams->status_file(i, relative);
        VRW_TRY(workstream_status.read(relative));
        auto checked = from_root ? contracts_here.check_named(name, contracts_checked)
                                 : contracts_by_path.check_folder(workstreams_rel + std::string(name),
                                                                  contracts_checked);
        VRW_TRY(checked);
    }
    const fs::path patches_folder = model::items_folder(root, model::ItemKind::patch);
    model::StatusFileReader patch_status(patches->folder(), patches_folder);
    for (std::size_t i = 0; i < patches->size(); ++i) {
        patches->status_file(i, relative);
        VRW_TRY(patch_status.read(relative));
    }
    return CommandOutput{"Repository validation passed.",
                         "Workstreams checked: " + std::to_string(workstreams->size()),
                         "Patches checked: " + std::to_string(patches->size()),
                         "Contracts checked: " + std::to_string(contracts_checked)};
}

} // namespace

Result<CommandOutput> run_validate(const CommandPlace &place, const ValidateArgs &args)
{
    const fs::path &root = place.root;
    const fs::path &cwd = place.cwd;
    if (!args.target) {
        return validate_repository(root, cwd);
    }
    const std::string &target = *args.target;
    // A target is a workstream first; failing that, for whatever reason, a patch.
    if (const auto workstream = model::resolve_item(root, target, model::ItemKind::workstream)) {
        std::uint64_t contracts_checked = 0;
        VRW_TRY(validate_workstream(root, cwd, *workstream, contracts_checked));
        return CommandOutput{
            "Validated workstream: " + model::item_display_name(model::ItemKind::workstream, *workstream),
            "Status metadata: OK", "Contracts checked: " + std::to_string(contracts_checked)};
    }
    if (const auto patch = model::resolve_item(root, target, model::ItemKind::patch)) {
        VRW_TRY(model::parse_status_file(*patch));
        return CommandOutput{"Validated patch: " + model::item_display_name(model::ItemKind::patch, *patch),
                             "Status metadata: OK"};
    }
    return fail("Tracked item not found: " + target + ". Use a workstream id/name or patch id/name from " +
                std::string(model::items_folder(model::ItemKind::workstream)) + " or " +
                std::string(model::items_folder(model::ItemKind::patch)) + ".");
}

Status validate_workstream(const fs::path &root, const fs::path &cwd, const fs::path &workstream,
                           std::uint64_t &contracts_checked)
{
    VRW_TRY(model::parse_status_file(model::status_file_path(model::ItemKind::workstream, workstream)));
    return ContractsByPath(root, cwd).check_folder(relative_to(root, workstream).native(), contracts_checked);
}

} // namespace vrw::commands

#include "contracts/contract_paths.hpp"

#include "model/items.hpp"
#include "platform/error_context.hpp"

#include <algorithm>

namespace vrw::contracts {

namespace {

// The extension is the text after the last '.', and a name whose only '.' leads it (such as ".json") has
// none.
bool has_json_extension(std::string_view name)
{
    const std::size_t dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && name.substr(dot + 1) == "json";
}

} // namespace

std::string_view display_word(ContractKind kind)
{
    return kind == ContractKind::openapi ? "OpenAPI" : "AsyncAPI";
}

std::string_view command_word(ContractKind kind)
{
    return kind == ContractKind::openapi ? "openapi" : "asyncapi";
}

std::string_view default_contract_file(ContractKind kind)
{
    return kind == ContractKind::openapi ? "contracts/openapi.yaml" : "contracts/asyncapi.yaml";
}

std::optional<fs::path> explicit_target_path(const fs::path &root, const fs::path &cwd,
                                             std::string_view target)
{
    fs::path typed(target);
    // An empty path names nothing by itself; `cwd / ""` would wrongly name the current directory.
    if (!typed.empty() && path_exists(cwd / typed)) {
        return typed;
    }
    fs::path joined = root / typed;
    if (path_exists(joined)) {
        return joined;
    }
    return std::nullopt;
}

Result<fs::path> resolve_contract_path(const fs::path &root, const fs::path &cwd, std::string_view target,
                                       ContractKind kind)
{
    if (auto explicit_path = explicit_target_path(root, cwd, target)) {
        return std::move(*explicit_path);
    }
    const auto workstream = model::resolve_item(root, target, model::ItemKind::workstream);
    VRW_TRY(workstream);
    fs::path file = *workstream / default_contract_file(kind);
    if (is_file(file)) {
        return file;
    }
    const std::string typed(target);
    return fail(std::string(display_word(kind)) + " contract not found for workstream `" + typed +
                "`. Run `vrw " + std::string(command_word(kind)) + " init " + typed + "` first.");
}

Result<std::vector<fs::path>> list_json_files(const fs::path &cwd, const fs::path &folder)
{
    const fs::path on_disk = cwd / folder;
    auto entries = list_directory(on_disk);
    if (!entries) {
        // A folder that is not there holds no files; the path is looked up only when the listing failed.
        if (!path_exists(on_disk)) {
            return std::vector<fs::path>{};
        }
        return fail(context::list_failure(std::move(entries.error()), folder));
    }
    return json_files_in(folder, *entries);
}

std::vector<fs::path> json_files_in(const fs::path &folder, const std::vector<DirEntry> &entries)
{
    std::vector<fs::path> files;
    for (const DirEntry &entry : entries) {
        if (is_json_file_entry(entry)) {
            files.push_back(folder / entry.name);
        }
    }
    return files;
}

bool is_json_file_entry(const DirEntry &entry)
{
    return entry.type == fs::file_type::regular && has_json_extension(entry.name);
}

void sort_by_path_bytes(std::vector<fs::path> &paths)
{
    // path::compare goes component by component and compares each as a string, which is by unsigned bytes.
    std::stable_sort(paths.begin(), paths.end(),
                     [](const fs::path &a, const fs::path &b) { return a.compare(b) < 0; });
}

} // namespace vrw::contracts

#include "contracts/json_schema.hpp"

#include "contracts/contract_paths.hpp"
#include "model/items.hpp"
#include "platform/error_context.hpp"
#include "platform/json.hpp"

#include <algorithm>

namespace vrw::contracts {

namespace {

constexpr context::PathMessage invalid_json{"Invalid JSON in "};

// Checks one document read from the file whose path is `file`: a boolean, or an object whose `$schema` and
// `title` (when present) are strings and whose `type` (when present) is a string or an array. Nothing deeper
// is looked at.
Status check_json_schema_text(std::string_view text, const std::string &file)
{
    // Only the top level is looked at; what lies below it is read and checked but not kept.
    auto document = json::parse_kinds(text);
    if (!document) {
        return fail(invalid_json(std::move(document.error()), fs::path(file)));
    }
    if (document->kind == json::Kind::boolean) {
        return {};
    }
    // The path is shown only in a message: most files pass.
    const auto failure = [&](std::string_view problem) {
        return fail(std::string(problem) + display_path(fs::path(file)) + ".");
    };
    if (document->kind != json::Kind::object) {
        return failure("JSON Schema documents must be a boolean or object at the top level in ");
    }
    if (const auto kind = document->member("$schema"); kind && *kind != json::Kind::string) {
        return failure("`$schema` must be a string in ");
    }
    if (const auto kind = document->member("title"); kind && *kind != json::Kind::string) {
        return failure("`title` must be a string in ");
    }
    if (const auto kind = document->member("type");
        kind && *kind != json::Kind::string && *kind != json::Kind::array) {
        return failure("`type` must be a string or array in ");
    }
    return {};
}

Status check_json_schema(const fs::path &cwd, const fs::path &file)
{
    const auto text = context::failed_to_read(read_text_file(cwd / file), file);
    VRW_TRY(text);
    return check_json_schema_text(*text, file.native());
}

Result<std::vector<fs::path>> collect_schema_files(const fs::path &root, const fs::path &cwd,
                                                   std::string_view target)
{
    if (const auto explicit_path = explicit_target_path(root, cwd, target)) {
        if (is_dir(cwd / *explicit_path)) {
            return list_json_files(cwd, *explicit_path);
        }
        return std::vector<fs::path>{*explicit_path};
    }
    const auto workstream = model::resolve_item(root, target, model::ItemKind::workstream);
    VRW_TRY(workstream);
    return list_json_files(cwd, *workstream / k_schemas_folder);
}

} // namespace

Result<std::vector<fs::path>> validate_json_schemas(const fs::path &root, const fs::path &cwd,
                                                    std::string_view target)
{
    auto files = collect_schema_files(root, cwd, target);
    VRW_TRY(files);
    return validate_json_schema_files(root, cwd, target, std::move(*files));
}

Result<std::vector<fs::path>> validate_json_schema_files(const fs::path &root, const fs::path &cwd,
                                                         std::string_view target, std::vector<fs::path> files)
{
    if (files.empty()) {
        return fail("No JSON Schema files found for `" + std::string(target) + "`.");
    }
    sort_by_path_bytes(files);
    for (const fs::path &file : files) {
        VRW_TRY(check_json_schema(cwd, file));
    }
    for (fs::path &file : files) {
        file = relative_to(root, file);
    }
    return files;
}

Result<std::size_t> validate_json_schema_folder(const Fd &opened, const std::string &folder,
                                                const std::vector<DirEntry> &entries)
{
    // The files' paths share every component but the last, so that paths in byte order are names in byte
    // order; names in one folder are distinct, so no order between equals is left to keep.
    std::vector<const std::string *> names;
    for (const DirEntry &entry : entries) {
        if (is_json_file_entry(entry)) {
            names.push_back(&entry.name);
        }
    }
    if (names.empty()) {
        return fail("No JSON Schema files found for `" + folder + "`.");
    }
    std::sort(names.begin(), names.end(), [](const std::string *a, const std::string *b) { return *a < *b; });
    std::string file = folder + '/';
    const std::size_t folder_length = file.size();
    for (const std::string *name : names) {
        file.resize(folder_length);
        file += *name;
        const auto text = read_text_file_at(opened, *name);
        if (!text) {
            return fail(context::failed_to_read(text.error(), fs::path(file)));
        }
        VRW_TRY(check_json_schema_text(*text, file));
    }
    return names.size();
}

} // namespace vrw::contracts

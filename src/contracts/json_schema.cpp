#include "contracts/json_schema.hpp"

#include "context.hpp"
#include "contracts/contract_paths.hpp"
#include "platform/json.hpp"
#include "status/items.hpp"

#include <nlohmann/json.hpp>

namespace vrw::contracts {

namespace {

// Checks one document read from `file`: a boolean, or an object whose `$schema` and `title` (when present)
// are strings and whose `type` (when present) is a string or an array. Nothing deeper is looked at.
Status check_json_schema_text(std::string_view text, const fs::path &file)
{
    // Only the top level is looked at; what lies below it is read and checked but not kept.
    const auto document = context::invalid_json(json::parse_outline(text, 1), file);
    if (!document) {
        return fail(document.error());
    }
    if (document->is_boolean()) {
        return {};
    }
    const std::string shown = display_path(file);
    if (!document->is_object()) {
        return fail("JSON Schema documents must be a boolean or object at the top level in " + shown + ".");
    }
    const auto member = [&](const char *key) { return document->find(key); };
    if (const auto it = member("$schema"); it != document->end() && !it->is_string()) {
        return fail("`$schema` must be a string in " + shown + ".");
    }
    if (const auto it = member("title"); it != document->end() && !it->is_string()) {
        return fail("`title` must be a string in " + shown + ".");
    }
    if (const auto it = member("type"); it != document->end() && !it->is_string() && !it->is_array()) {
        return fail("`type` must be a string or array in " + shown + ".");
    }
    return {};
}

Status check_json_schema(const fs::path &cwd, const fs::path &file)
{
    const auto text = context::failed_to_read(read_text_file(cwd / file), file);
    if (!text) {
        return fail(text.error());
    }
    return check_json_schema_text(*text, file);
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
    const auto workstream = resolve_item(root, target, ItemKind::workstream);
    if (!workstream) {
        return fail(workstream.error());
    }
    return list_json_files(cwd, *workstream / "contracts" / "schemas");
}

} // namespace

Result<std::vector<fs::path>> validate_json_schemas(const fs::path &root, const fs::path &cwd,
                                                    std::string_view target)
{
    auto files = collect_schema_files(root, cwd, target);
    if (!files) {
        return files;
    }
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
        if (auto checked = check_json_schema(cwd, file); !checked) {
            return fail(checked.error());
        }
    }
    for (fs::path &file : files) {
        file = relative_to(root, file);
    }
    return files;
}

} // namespace vrw::contracts

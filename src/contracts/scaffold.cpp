/*
 * Writes a workstream's new contract files from built-in templates. Both scaffold functions
 * resolve the workstream reference first and build the placeholder values. Every value but the
 * schema slug goes through quoted_text. write_contract_from_template then refuses an existing
 * entry, creates missing parent folders, substitutes the pairs in order and creates the file in
 * one step. The workstream's own slug comes from its folder's name through folder_name and
 * workstream_slug.
 */
#include "contracts/scaffold.hpp"

#include "model/items.hpp"
#include "model/naming.hpp"
#include "model/templates.hpp"
#include "platform/atomic_file.hpp"
#include "platform/error_context.hpp"
#include "platform/unicode.hpp"

namespace vrw::contracts {

namespace {

// The folder's own name: its last component, trailing separators and "." ignored; empty when it has none.
std::string folder_name(const fs::path &folder)
{
    std::string name;
    for (const fs::path &component : folder.relative_path()) {
        const std::string &text = component.native();
        // A ".." discards what came before it rather than stepping back to it, so "ws/001-api/.."
        // gives an empty name, not "ws".
        if (text == "..") {
            name.clear();
        } else if (!text.empty() && text != ".") {
            name = text;
        }
    }
    return name;
}

std::string replace_all(std::string_view text, std::string_view placeholder, std::string_view value)
{
    // An empty placeholder would be found at every position without the search moving forward, so
    // the text is returned as it is.
    if (placeholder.empty()) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size());
    std::size_t from = 0;
    // Each search resumes after the last match in the original text, so an inserted value is never
    // searched again: "{{X}}-{{X}}" with "{{X}}" → "1" gives "1-1".
    for (std::size_t at = text.find(placeholder); at != std::string_view::npos;
         at = text.find(placeholder, from)) {
        out.append(text, from, at - from);
        out.append(value);
        from = at + placeholder.size();
    }
    out.append(text, from);
    return out;
}

// The text made safe to stand between the double quotes of a JSON string or of a YAML double-quoted scalar,
// where the templates put every placeholder but the schema slug: quotes and backslashes escaped, and
// characters that JSON or YAML do not take raw written as \uXXXX. Letters, digits, spaces and the like pass
// unchanged.
std::string quoted_text(std::string_view text)
{
    static constexpr char k_hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (std::size_t pos = 0; pos < text.size();) {
        // next_code_point advances pos itself; the loop has no other step.
        const char32_t cp = unicode::next_code_point(text, pos);
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0xFEFF || cp == 0xFFFE || cp == 0xFFFF) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) {
                out += k_hex[(cp >> shift) & 0xF];
            }
        } else {
            unicode::append_utf8(out, cp);
        }
    }
    return out;
}

} // namespace

Result<fs::path> write_contract_from_template(const fs::path &root, const fs::path &file,
                                              std::string_view template_text, const PlaceholderPairs &pairs)
{
    if (path_exists(file)) {
        return fail("Contract already exists: " + display_path(file));
    }
    if (!file.has_parent_path()) {
        return fail("Missing parent directory for " + display_path(file));
    }
    const fs::path parent = file.parent_path();
    auto made = context::failed_to_create(make_new_directories(root, parent), parent);
    VRW_TRY(made);
    std::string text(template_text);
    for (const auto &[placeholder, value] : pairs) {
        text = replace_all(text, placeholder, value);
    }
    // Created whole or not at all, never over an existing entry or through a dangling link.
    if (auto written = create_file(root, file, text); !written) {
        // An entry that appeared after the first check gives the same message as one that the
        // check found.
        if (written.error().os_code() == std::errc::file_exists) {
            return fail("Contract already exists: " + display_path(file));
        }
        return fail(context::failed_to_write(std::move(written.error()), file));
    }
    // keep() is called only on this path, once the file has been created.
    made->keep();
    return relative_to(root, file);
}

std::string workstream_slug(const fs::path &workstream)
{
    const std::string name = folder_name(workstream);
    const std::size_t dash = name.find('-');
    // "001-payments" gives "payments", "payments" gives "workstream", and "001-" gives an empty
    // slug, which is returned as it is.
    if (name.empty() || !unicode::is_valid_utf8(name) || dash == std::string::npos) {
        return "workstream";
    }
    return name.substr(dash + 1);
}

Result<fs::path> scaffold_yaml_contract(const fs::path &root, ContractKind kind, std::string_view reference)
{
    const auto workstream = model::resolve_item(root, reference, model::ItemKind::workstream);
    VRW_TRY(workstream);
    const std::string title = model::title_from_slug(workstream_slug(*workstream));
    const std::string_view file = default_contract_file(kind);
    return write_contract_from_template(root, *workstream / file, model::templates::get(file),
                                        {{"{{WORKSTREAM_TITLE}}", quoted_text(title)}});
}

Result<fs::path> scaffold_json_schema(const fs::path &root, std::string_view reference, std::string_view name)
{
    const auto workstream = model::resolve_item(root, reference, model::ItemKind::workstream);
    VRW_TRY(workstream);
    const std::string schema_slug = model::slugify(name);
    // The reference is resolved before this check, so an unknown workstream is reported even for
    // an unusable name.
    if (schema_slug.empty()) {
        return fail("Schema name must contain at least one letter or digit.");
    }
    const fs::path file = *workstream / k_schemas_folder / (schema_slug + ".schema.json");
    // The schema title comes from the name as given, not from its slug, and the slug is inserted
    // without quoted_text.
    return write_contract_from_template(root, file, model::templates::get("contracts/json-schema.json"),
                                        {{"{{SCHEMA_TITLE}}", quoted_text(model::title_from_slug(name))},
                                         {"{{SCHEMA_SLUG}}", schema_slug},
                                         {"{{WORKSTREAM_SLUG}}", quoted_text(workstream_slug(*workstream))}});
}

} // namespace vrw::contracts

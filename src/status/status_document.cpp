/*
 * Reads and writes status files, which are a `---` frontmatter block of YAML followed by a free
 * body. `parse_text` splits the text at the markers and reads the frontmatter as a mapping. It
 * checks the `status`, `summary`, `updated` and `prs` fields and copies them into a
 * `StatusDocument`, keeping other keys and the body only when asked to. `render_status_file`
 * builds a mapping in a fixed key order, emits it through the YAML writer and adds the markers and
 * body, and `write_status_file` stores that text. Of the setters, only `set_status` validates.
 */
#include "status/status_document.hpp"

#include "context.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"

#include <utility>

namespace vrw {

namespace {

constexpr std::string_view k_open_marker = "---\n";
// The close marker is searched for from just after the open marker, so "---\n---\n" has no close;
// an empty frontmatter needs a line between the markers, as in "---\n\n---\n".
constexpr std::string_view k_close_marker = "\n---\n";

std::unexpected<Error> field_error(std::string_view message, const fs::path &path)
{
    return fail(std::string(message) + " in " + display_path(path));
}

// The keys of the document's fields; every other key is an extra key.
constexpr std::array<std::string_view, 4> k_field_keys = {"status", "summary", "updated", "prs"};

// Whether a parsed document keeps its extra keys and its body, or only the fields (everything is checked
// alike).
enum class Keep { everything, fields };

// The frontmatter text as a mapping value; an empty document is an empty mapping. Without `Keep::everything`
// the values of extra keys are not built (they are null).
Result<yaml::Value> read_frontmatter(std::string_view text, Keep keep)
{
    auto parsed = keep == Keep::everything ? yaml::parse(text) : yaml::parse_keys(text, k_field_keys);
    if (!parsed) {
        return fail(std::move(parsed.error()));
    }
    // A frontmatter with no document counts as an empty mapping, which then fails on the missing
    // `status`.
    if (!*parsed) {
        return yaml::Value::mapping({});
    }
    if (!(*parsed)->is_mapping()) {
        return fail("the frontmatter is not a mapping");
    }
    return std::move(**parsed);
}

// `parse_status_text`, with the path that messages name asked of `path_of` only when there is a message.
template <typename PathOf>
Result<StatusDocument> parse_text(std::string_view text, const PathOf &path_of, Keep keep)
{
    if (!text.starts_with(k_open_marker)) {
        return fail("Status file must start with frontmatter");
    }
    const std::size_t close = text.find(k_close_marker, k_open_marker.size());
    if (close == std::string_view::npos) {
        return fail("Status file frontmatter must end with `---`");
    }
    const std::string_view frontmatter = text.substr(k_open_marker.size(), close - k_open_marker.size());

    auto entries = read_frontmatter(frontmatter, keep);
    if (!entries) {
        // The read error is wrapped as "Invalid frontmatter in {path}". `path_of` runs only here
        // and at the field errors, so a successful parse never builds a path.
        return fail(context::invalid_frontmatter(std::move(entries), path_of()).error());
    }

    StatusDocument document;
    bool has_status = false;
    bool has_summary = false;
    bool has_updated = false;
    // Keys and values are judged with any tag removed. If the mapping holds a key twice, the later
    // entry's value is the one kept, for fields and extra keys alike.
    for (const auto &[raw_key, raw_value] : entries->as_mapping()) {
        const yaml::Value &key_value = raw_key.untagged();
        if (!key_value.is_string()) {
            return field_error("Frontmatter keys must be strings", path_of());
        }
        const std::string &key = key_value.as_string();
        const yaml::Value &value = raw_value.untagged();
        if (key == "status") {
            if (!value.is_string()) {
                return field_error("`status` must be a string", path_of());
            }
            // An unknown status fails with the list of valid values, and the message does not name
            // the file.
            if (auto ok = check_status(value.as_string()); !ok) {
                return fail(std::move(ok.error()));
            }
            document.status = value.as_string();
            has_status = true;
        } else if (key == "summary") {
            if (!value.is_string()) {
                return field_error("`summary` must be a string", path_of());
            }
            document.summary = value.as_string();
            has_summary = true;
        } else if (key == "updated") {
            if (!value.is_string()) {
                return field_error("`updated` must be a string", path_of());
            }
            document.updated = value.as_string();
            has_updated = true;
        } else if (key == "prs") {
            if (!value.is_sequence()) {
                return field_error("`prs` must be a list", path_of());
            }
            std::vector<std::uint64_t> prs;
            prs.reserve(value.as_sequence().size());
            for (const yaml::Value &item : value.as_sequence()) {
                // Any entry that has no unsigned 64-bit reading fails the whole parse.
                const auto number = item.untagged().as_uint64();
                if (!number) {
                    return field_error("`prs` entries must be numbers", path_of());
                }
                prs.push_back(*number);
            }
            document.prs = std::move(prs);
        } else {
            // Extra keys keep their raw value, tag included, so rendering writes them back as
            // read.
            if (keep == Keep::everything) {
                document.extra.insert_or_assign(key, raw_value);
            }
        }
    }
    // Presence is checked only after the loop, so a wrongly typed field is reported before a
    // missing one.
    if (!has_status) {
        return field_error("Missing required `status` field", path_of());
    }
    if (!has_summary) {
        return field_error("Missing required `summary` field", path_of());
    }
    if (!has_updated) {
        return field_error("Missing required `updated` field", path_of());
    }
    if (keep == Keep::everything) {
        // The body is everything after the close marker, leading blank lines included; rendering
        // strips those again.
        document.body = std::string(text.substr(close + k_close_marker.size()));
    }
    return document;
}

} // namespace

Status check_status(std::string_view status)
{
    for (const std::string_view valid : k_valid_statuses) {
        if (status == valid) {
            return {};
        }
    }
    // The message lists every valid value, comma separated, in table order.
    std::string list;
    for (const std::string_view valid : k_valid_statuses) {
        list += list.empty() ? "" : ", ";
        list += valid;
    }
    return fail("Unsupported status `" + std::string(status) + "`. Valid values are: " + list);
}

Result<StatusDocument> parse_status_file(const fs::path &path)
{
    auto text = context::failed_to_read(read_text_file(path), path);
    if (!text) {
        return fail(std::move(text.error()));
    }
    return parse_status_text(*text, path);
}

Result<StatusDocument> parse_status_file_at(const Fd &folder, const fs::path &folder_path,
                                            const std::string &relative)
{
    // The path that messages name, joined as text as `status_file_path` joins it: built only for a message.
    const auto path_of = [&folder_path, &relative] {
        // The parts are joined as text with one '/': folder "work" and "a/status.md" give
        // "work/a/status.md", and an empty folder path gives the relative path alone.
        std::string joined = folder_path.native();
        if (!joined.empty() && joined.back() != '/') {
            joined += '/';
        }
        joined += relative;
        return fs::path(std::move(joined));
    };
    auto text = read_text_file_at(folder, relative);
    if (!text) {
        return fail(context::failed_to_read(std::move(text), path_of()).error());
    }
    // Only the fields are kept, so the result has no body and no extra keys, and rendering it
    // would drop them.
    return parse_text(*text, path_of, Keep::fields);
}

Result<StatusDocument> parse_status_text(std::string_view text, const fs::path &path)
{
    return parse_text(
        text, [&path]() -> const fs::path & { return path; }, Keep::everything);
}

Result<std::string> render_status_file(const StatusDocument &document)
{
    // The fields come first in a fixed order, with `prs` only when it is set, then the extra keys
    // in the order `document.extra` yields them.
    yaml::Mapping entries;
    entries.reserve(4 + document.extra.size());
    entries.emplace_back(yaml::Value::string("status"), yaml::Value::string(document.status));
    entries.emplace_back(yaml::Value::string("summary"), yaml::Value::string(document.summary));
    entries.emplace_back(yaml::Value::string("updated"), yaml::Value::string(document.updated));
    if (document.prs) {
        yaml::Sequence prs;
        prs.reserve(document.prs->size());
        for (const std::uint64_t number : *document.prs) {
            prs.push_back(yaml::Value::unsigned_integer(number));
        }
        entries.emplace_back(yaml::Value::string("prs"), yaml::Value::sequence(std::move(prs)));
    }
    for (const auto &[key, value] : document.extra) {
        entries.emplace_back(yaml::Value::string(key), value);
    }
    auto yaml_text = context::fixed(yaml::emit(yaml::Value::mapping(std::move(entries))),
                                    context::k_render_status_frontmatter);
    if (!yaml_text) {
        return fail(std::move(yaml_text.error()));
    }
    std::string_view frontmatter = *yaml_text;
    // Any leading "---\n" is dropped because the open marker is added below.
    while (frontmatter.starts_with(k_open_marker)) {
        frontmatter.remove_prefix(k_open_marker.size());
    }

    std::string_view body = document.body;
    // Leading line feeds are cut and exactly one is put back, so the body "\n\nText" is written as
    // "---\n\nText\n" after the frontmatter. A body of only line feeds, like an empty one, leaves
    // nothing after the close marker.
    body.remove_prefix(std::min(body.find_first_not_of('\n'), body.size()));

    std::string out;
    // The 2 covers the separating line feed and the final one.
    out.reserve(k_open_marker.size() + frontmatter.size() + k_close_marker.size() + body.size() + 2);
    out += k_open_marker;
    out += frontmatter;
    out += k_close_marker;
    if (!body.empty()) {
        out += '\n';
        out += body;
        if (!body.ends_with('\n')) {
            out += '\n';
        }
    }
    return out;
}

Status write_status_file(const StatusDocument &document, const fs::path &path)
{
    auto text = render_status_file(document);
    if (!text) {
        return fail(std::move(text.error()));
    }
    return context::failed_to_write(replace_file(path, *text), path);
}

Status set_status(StatusDocument &document, std::string_view status)
{
    // An invalid status leaves the document unchanged.
    if (auto ok = check_status(status); !ok) {
        return ok;
    }
    document.status = status;
    return {};
}

void set_summary(StatusDocument &document, std::string summary)
{
    document.summary = std::move(summary);
}

void set_prs(StatusDocument &document, std::optional<std::vector<std::uint64_t>> prs)
{
    document.prs = std::move(prs);
}

void touch_updated(StatusDocument &document)
{
    document.updated = today_string();
}

std::optional<yaml::Value> extra_value(const StatusDocument &document, std::string_view key)
{
    // Returns a copy of the stored value, or nothing when the key is absent, which is every key
    // for documents parsed with `Keep::fields`.
    const auto found = document.extra.find(std::string(key));
    if (found == document.extra.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace vrw

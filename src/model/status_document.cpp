/*
 * Reads, checks and writes an item's status text: a "---" line, a YAML mapping, a closing "---"
 * line, then a Markdown body. parse_whole_text parses the whole YAML into a StatusDocument that
 * keeps extra keys and the body for rewriting, while StatusFileReader::read gathers only the root
 * fields, reusing its buffers across calls. Both pass each entry through take_field and then
 * check_required, so their checks and messages agree. render_status_file builds the text back from
 * a document, and write_status_file replaces the file inside the work tree. The path that messages
 * name comes from a callable, called only when a message is made.
 */
#include "model/status_document.hpp"

#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/error_context.hpp"

#include <algorithm>
#include <utility>

namespace vrw::model {

namespace {

constexpr std::string_view k_open_marker = "---\n";
constexpr std::string_view k_close_marker = "\n---\n";
constexpr std::string_view k_render_status_frontmatter = "Failed to render status frontmatter";

std::unexpected<Error> field_error(std::string_view message, const fs::path &path)
{
    return fail(std::string(message) + " in " + display_path(path));
}

// Whether `text` is a calendar date as `today_string` gives it: YYYY-MM-DD.
bool is_calendar_date(std::string_view text)
{
    // Checks the shape only, with 'd' standing for any digit: "2024-05-01" passes, "2024-5-1"
    // fails on length, and "2024-13-40" passes.
    constexpr std::string_view k_shape = "dddd-dd-dd";
    return text.size() == k_shape.size() && std::ranges::equal(text, k_shape, [](char c, char shape) {
               return shape == 'd' ? (c >= '0' && c <= '9') : c == shape;
           });
}

// The keys of the document's fields; every other key is an extra key.
constexpr std::array<std::string_view, 4> k_field_keys = {"status", "summary", "updated", "prs"};

// The fields a status document has been given so far.
struct Seen {
    bool status = false;
    bool summary = false;
    bool updated = false;
};

// Takes one frontmatter entry into `fields` (the numbers of `prs` into `prs`): a field after the checks of
// its type (and of the status), or nothing for any other string key; the first failing check's message
// otherwise.
template <typename PathOf>
Status take_field(StatusFields &fields, Seen &seen, std::vector<std::uint64_t> &prs,
                  const yaml::RootField &field, const PathOf &path_of)
{
    // A key that is not a string fails even when it would be an extra key.
    if (!field.key_is_string) {
        return field_error("Frontmatter keys must be strings", path_of());
    }
    const std::string_view key = field.key;
    if (key == "status") {
        if (!field.is_string) {
            return field_error("`status` must be a string", path_of());
        }
        // An unknown status fails with check_status's list of valid values, a message that names
        // no file.
        VRW_TRY(check_status(field.text));
        fields.status = field.text;
        seen.status = true;
    } else if (key == "summary") {
        if (!field.is_string) {
            return field_error("`summary` must be a string", path_of());
        }
        fields.summary = field.text;
        seen.summary = true;
    } else if (key == "updated") {
        if (!field.is_string) {
            return field_error("`updated` must be a string", path_of());
        }
        fields.updated = field.text;
        seen.updated = true;
    } else if (key == "prs") {
        if (!field.value.is_sequence()) {
            return field_error("`prs` must be a list", path_of());
        }
        // Cleared first, so a repeated `prs` key keeps only its last list.
        prs.clear();
        prs.reserve(field.value.as_sequence().size());
        for (const yaml::Value &item : field.value.as_sequence()) {
            // Takes each entry's value without its tag; any entry that as_uint64 rejects fails the
            // whole field.
            const auto number = item.untagged().as_uint64();
            if (!number) {
                return field_error("`prs` entries must be numbers", path_of());
            }
            prs.push_back(*number);
        }
        fields.prs = prs;
    }
    return {};
}

// The checks that follow the entries: every required field is there.
template <typename PathOf> Status check_required(const Seen &seen, const PathOf &path_of)
{
    // Checked in this order, so only the first missing field is reported.
    if (!seen.status) {
        return field_error("Missing required `status` field", path_of());
    }
    if (!seen.summary) {
        return field_error("Missing required `summary` field", path_of());
    }
    if (!seen.updated) {
        return field_error("Missing required `updated` field", path_of());
    }
    return {};
}

// The frontmatter between the markers; the shape messages when the text has none.
Result<std::string_view> frontmatter_of(std::string_view text)
{
    // These two messages name no file, unlike the field messages.
    if (!text.starts_with(k_open_marker)) {
        return fail("Status file must start with frontmatter");
    }
    // Searching from the end of the opening marker keeps close at 4 or more, so close - 4 cannot
    // wrap; "---\n---\n" therefore has no closing marker.
    const std::size_t close = text.find(k_close_marker, k_open_marker.size());
    if (close == std::string_view::npos) {
        return fail("Status file frontmatter must end with `---`");
    }
    // "---\na: 1\n---\nbody" gives close 8 and frontmatter "a: 1".
    return text.substr(k_open_marker.size(), close - k_open_marker.size());
}

constexpr context::PathMessage invalid_frontmatter_in{"Invalid frontmatter in "};

// "Invalid frontmatter in {path}", the path asked of `path_of` only now.
template <typename PathOf> std::unexpected<Error> invalid_frontmatter(Error error, const PathOf &path_of)
{
    return fail(invalid_frontmatter_in(std::move(error), path_of()));
}

// A frontmatter that is YAML but not a mapping.
template <typename PathOf> std::unexpected<Error> frontmatter_not_a_mapping(const PathOf &path_of)
{
    return invalid_frontmatter(Error("the frontmatter is not a mapping"), path_of);
}

// `parse_status_text` with the path that messages name asked of `path_of` only when there is a message.
template <typename PathOf>
Result<StatusDocument> parse_whole_text(std::string_view text, const PathOf &path_of)
{
    auto frontmatter = frontmatter_of(text);
    VRW_TRY(frontmatter);
    auto parsed = yaml::parse(*frontmatter);
    if (!parsed) {
        return invalid_frontmatter(std::move(parsed.error()), path_of);
    }
    // An empty YAML document yields no root: it is not rejected here but, having no entries, fails
    // on the missing `status`.
    if (*parsed && !(*parsed)->is_mapping()) {
        return frontmatter_not_a_mapping(path_of);
    }
    StatusFields fields;
    Seen seen;
    std::vector<std::uint64_t> prs;
    StatusDocument document;
    if (*parsed) {
        for (const auto &[key, value] : (*parsed)->as_mapping()) {
            const auto field = yaml::root_field(key, value, true);
            VRW_TRY(take_field(fields, seen, prs, field, path_of));
            // Any other key keeps its YAML value for rendering to write back; insert_or_assign
            // lets a repeated extra key keep its last value.
            if (std::find(k_field_keys.begin(), k_field_keys.end(), field.key) == k_field_keys.end()) {
                document.extra.insert_or_assign(std::string(field.key), value);
            }
        }
    }
    VRW_TRY(check_required(seen, path_of));
    document.status = fields.status;
    document.summary = fields.summary;
    document.updated = fields.updated;
    // fields.prs only marks that a `prs` key was seen; the numbers come from the local vector, so
    // a missing key leaves document.prs empty while `prs: []` gives an empty list.
    if (fields.prs) {
        document.prs = std::move(prs);
    }
    // The body starts after the closing marker: in "---\na: 1\n---\nbody" that is 4 + 4 + 5 = 13,
    // giving "body".
    document.body =
        std::string(text.substr(k_open_marker.size() + frontmatter->size() + k_close_marker.size()));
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
    // Built only on failure: "Unsupported status `x`. Valid values are: " followed by every valid
    // value, separated by ", ".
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
    VRW_TRY(text);
    return parse_status_text(*text, path);
}

Result<StatusFields> StatusFileReader::read(const std::string &relative)
{
    // The path that messages name, joined as text as `status_file_path` joins it: built only for a message.
    const auto path_of = [this, &relative] {
        // "w/patches" and "0001-x.md" give "w/patches/0001-x.md"; a folder path already ending in
        // '/' gets no second one.
        std::string joined = m_folder_path.native();
        if (!joined.empty() && joined.back() != '/') {
            joined += '/';
        }
        joined += relative;
        return fs::path(std::move(joined));
    };
    // Reads relative to the open folder into m_text, whose storage the next call reuses.
    if (auto read = read_text_file_at(m_folder, relative, m_text); !read) {
        return fail(context::failed_to_read(std::move(read.error()), path_of()));
    }
    auto frontmatter = frontmatter_of(m_text);
    VRW_TRY(frontmatter);
    if (auto read = m_entries.read(*frontmatter, k_field_keys); !read) {
        return invalid_frontmatter(std::move(read.error()), path_of);
    }
    // A root that is not a mapping fails as it does in parse_whole_text.
    if (m_entries.root() == yaml::RootFieldReader::Root::other) {
        return frontmatter_not_a_mapping(path_of);
    }
    StatusFields fields;
    Seen seen;
    for (const yaml::RootField &field : m_entries.entries()) {
        // m_prs is reused across calls; take_field clears it before filling it.
        VRW_TRY(take_field(fields, seen, m_prs, field, path_of));
    }
    VRW_TRY(check_required(seen, path_of));
    return fields;
}

Result<StatusDocument> parse_status_text(std::string_view text, const fs::path &path)
{
    return parse_whole_text(text, [&path]() -> const fs::path & { return path; });
}

Result<std::string> render_status_file(const StatusDocument &document)
{
    yaml::Mapping entries;
    entries.reserve(4 + document.extra.size());
    entries.emplace_back(yaml::Value::string("status"), yaml::Value::string(document.status));
    entries.emplace_back(yaml::Value::string("summary"), yaml::Value::string(document.summary));
    // The date stays plain, "updated: 2024-05-01", as the templates and the pre-commit hook write it, though
    // a YAML 1.1 reader takes it for a date; any other text is quoted as the writer quotes every string.
    entries.emplace_back(yaml::Value::string("updated"), is_calendar_date(document.updated)
                                                             ? yaml::plain_string(document.updated)
                                                             : yaml::Value::string(document.updated));
    // Written only when present, so a document without `prs` stays without it and an empty list is
    // written as an empty list.
    if (document.prs) {
        yaml::Sequence prs;
        prs.reserve(document.prs->size());
        for (const std::uint64_t number : *document.prs) {
            prs.push_back(yaml::Value::unsigned_integer(number));
        }
        entries.emplace_back(yaml::Value::string("prs"), yaml::Value::sequence(std::move(prs)));
    }
    // Extra keys follow the four fields, in the order `extra` iterates them.
    for (const auto &[key, value] : document.extra) {
        entries.emplace_back(yaml::Value::string(key), value);
    }
    auto yaml_text =
        context::fixed(yaml::emit(yaml::Value::mapping(std::move(entries))), k_render_status_frontmatter);
    VRW_TRY(yaml_text);
    std::string_view frontmatter = *yaml_text;
    // Strips every leading "---\n" from the emitted YAML, so the file has exactly one opening
    // marker.
    while (frontmatter.starts_with(k_open_marker)) {
        frontmatter.remove_prefix(k_open_marker.size());
    }

    std::string_view body = document.body;
    // Leading blank lines are dropped and one is put back before the body. Parsing keeps that
    // blank line in the body, and this step removes it again, so parsing and rendering repeatedly
    // adds no blank lines: body "\n\nNotes" renders as "\nNotes\n" after the closing marker.
    body.remove_prefix(std::min(body.find_first_not_of('\n'), body.size()));

    std::string out;
    // Two more bytes for the newline before the body and the one that may end it.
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

Status write_status_file(const fs::path &work_tree, const StatusDocument &document, const fs::path &path)
{
    // A render failure returns before the file is touched.
    auto text = render_status_file(document);
    VRW_TRY(text);
    return context::failed_to_write(replace_file_within(work_tree, path, *text, AtLink::follow), path);
}

Status set_status(StatusDocument &document, std::string_view status)
{
    // Checked before assigning, so a rejected status leaves the document unchanged.
    VRW_TRY(check_status(status));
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
    // today_string has the YYYY-MM-DD shape that is_calendar_date matches, so rendering writes it
    // unquoted.
    document.updated = today_string();
}

std::optional<yaml::Value> extra_value(const StatusDocument &document, std::string_view key)
{
    const auto found = document.extra.find(std::string(key));
    if (found == document.extra.end()) {
        return std::nullopt;
    }
    return found->second;
}

} // namespace vrw::model

#pragma once

// What each fuzz target asserts about one input. The libFuzzer entry points in fuzz/*.cpp abort on a reported
// fault; the regression tests in tests/fuzz/ run the same checks over the seed corpora and every input that
// ever found a fault, under the ordinary g++ build. Each check returns a description of the broken property,
// or none; crashes, leaks and undefined behaviour are the sanitizers' to find.

#include "github/issue_response.hpp"
#include "github/linkage.hpp"
#include "github/repo_slug.hpp"
#include "github/settings.hpp"
#include "model/status_document.hpp"
#include "platform/fd.hpp"
#include "platform/filesystem.hpp"
#include "platform/json.hpp"
#include "platform/unicode.hpp"
#include "platform/yaml.hpp"
#include "tui/markdown.hpp"
#include "tui/toolkit/keys.hpp"

#include <fcntl.h>
#include <unicode/ustring.h>
#include <unistd.h>
#include <utf8proc.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

namespace vrw::fuzz {

using Finding = std::optional<std::string>;

// The YAML reader and writer: whatever the reader accepts, the writer writes and the reader reads back as an
// equal value.
inline Finding check_yaml_round_trip(std::string_view text)
{
    const auto value = yaml::parse(text);
    // The outline that contract checks read accepts and refuses exactly what the whole reading does.
    const auto outline = yaml::parse_outline(text, 2);
    if (outline.has_value() != value.has_value() || (value && outline->has_value() != value->has_value()) ||
        (!value && outline.error().message() != value.error().message())) {
        return std::string("the outline and the whole reading disagree");
    }
    if (!value || !*value) {
        return std::nullopt;
    }
    const auto written = yaml::emit(**value);
    if (!written) {
        return "the writer refused a value the reader gave: " + written.error().message();
    }
    const auto again = yaml::parse(*written);
    if (!again) {
        return "the reader refused the writer's text: " + again.error().message() + "\n" + *written;
    }
    if (!*again || **again != **value) {
        return "the writer's text reads back as another value:\n" + *written;
    }
    return std::nullopt;
}

// The root entries of `value` as `RootFieldReader` gives them: tags looked through, strings as their texts,
// and the values of keys that are not strings among `keys` null; written apart from the readers.
inline std::vector<yaml::RootField> yaml_root_fields(const yaml::Value &value,
                                                     std::span<const std::string_view> keys)
{
    std::vector<yaml::RootField> fields;
    for (const auto &[key, item] : value.as_mapping()) {
        yaml::RootField field;
        const yaml::Value &name = key.untagged();
        field.key_is_string = name.is_string();
        field.key = field.key_is_string ? std::string_view(name.as_string()) : std::string_view();
        if (field.key_is_string && std::ranges::find(keys, field.key) != keys.end()) {
            const yaml::Value &untagged = item.untagged();
            field.is_string = untagged.is_string();
            if (field.is_string) {
                field.text = untagged.as_string();
            } else {
                field.value = untagged;
            }
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

inline bool same_root_fields(std::span<const yaml::RootField> a, std::span<const yaml::RootField> b)
{
    return std::ranges::equal(a, b, [](const yaml::RootField &x, const yaml::RootField &y) {
        return x.key_is_string == y.key_is_string && x.key == y.key && x.is_string == y.is_string &&
               x.text == y.text && x.value == y.value;
    });
}

// Whether `fields` read `text` as libyaml's reading `full` gives it (see `RootFieldReader::read`).
inline bool reads_as_full(const yaml::RootFieldReader &fields, const Status &read,
                          const Result<std::optional<yaml::Value>> &full,
                          std::span<const std::string_view> keys)
{
    if (!full) {
        return !read && read.error().message() == full.error().message();
    }
    if (!read) {
        return false;
    }
    if (!*full) {
        return fields.root() == yaml::RootFieldReader::Root::none;
    }
    if (!(*full)->is_mapping()) {
        return fields.root() == yaml::RootFieldReader::Root::other;
    }
    return fields.root() == yaml::RootFieldReader::Root::mapping &&
           same_root_fields(fields.entries(), yaml_root_fields(**full, keys));
}

// The fast YAML subset reader against the reader on libyaml, on the same text: where the subset reader gives
// a value, libyaml's reading accepts the text and gives the same value (cut to the same depth for an
// outline, or to the values of a few root keys); where it declines, `parse` and `parse_keys` are libyaml's
// reading, acceptance and message alike.
inline Finding check_yaml_subset(std::string_view text)
{
    static constexpr std::array<std::string_view, 3> k_keys = {"status", "prs", "a"};
    const auto simple = yaml::detail::parse_subset(text);
    for (const std::size_t depth : {std::size_t{1}, std::size_t{2}}) {
        const auto outline = yaml::detail::parse_subset(text, depth);
        if (outline.has_value() != simple.has_value() ||
            (simple && *outline != yaml::detail::cut_to_depth(*simple, depth))) {
            return "the subset reader's outline to " + std::to_string(depth) + " levels differs";
        }
    }
    std::vector<yaml::RootField> simple_fields;
    const bool took_fields = yaml::detail::parse_subset_fields(text, k_keys, simple_fields);
    if (took_fields != simple.has_value() ||
        (simple && !same_root_fields(simple_fields, yaml_root_fields(*simple, k_keys)))) {
        return std::string("the subset reader's reading of a few keys differs");
    }
    const auto full = yaml::detail::parse_full(text);
    const auto value = yaml::parse(text);
    yaml::RootFieldReader fields;
    const auto read = fields.read(text, k_keys);
    if (!reads_as_full(fields, read, full, k_keys)) {
        return std::string("RootFieldReader does not read a text as libyaml reads it");
    }
    if (!simple) {
        if (value.has_value() != full.has_value() || (full && *value != *full) ||
            (!full && value.error().message() != full.error().message())) {
            return std::string("a text the subset reader declines is not read as libyaml reads it");
        }
        return std::nullopt;
    }
    if (!full) {
        return "the subset reader accepts a text libyaml refuses: " + full.error().message();
    }
    if (!*full || **full != *simple) {
        return std::string("the subset reader gives another value than libyaml");
    }
    return std::nullopt;
}

// Whether two JSON values are equal with the same types throughout (nlohmann's equality takes 1 and 1.0, or
// signed and unsigned 1, as equal).
inline bool json_same(const json::Value &a, const json::Value &b)
{
    if (a.type() != b.type() || a.size() != b.size()) {
        return false;
    }
    if (a.is_object()) {
        for (auto it = a.begin(); it != a.end(); ++it) {
            const auto other = b.find(it.key());
            if (other == b.end() || !json_same(it.value(), *other)) {
                return false;
            }
        }
        return true;
    }
    if (a.is_array()) {
        return std::equal(a.begin(), a.end(), b.begin(), json_same);
    }
    return a == b;
}

// Empties every array and object below `depth` levels of `value`, the outermost being level 1 (at depth 0 it
// is emptied itself).
inline json::Value json_cut(json::Value value, std::size_t depth)
{
    if (value.is_structured()) {
        if (depth == 0) {
            return value.is_object() ? json::Value::object() : json::Value::array();
        }
        for (auto &child : value) {
            child = json_cut(std::move(child), depth - 1);
        }
    }
    return value;
}

// The fast JSON reader against the reader on nlohmann-json, on the same text: where the fast reader gives a
// value, the library's reading accepts the text and gives the same value, types included (cut to the same
// depth for an outline); where it declines, `parse` is the library's reading, acceptance and message alike.
inline Finding check_json_fast(std::string_view text)
{
    const auto fast = json::detail::parse_fast(text);
    const auto full = json::detail::parse_full(text);
    // At depth 0 even the outermost object's members are only read and checked, repeated keys included.
    for (const std::size_t depth : {std::size_t{0}, std::size_t{1}, std::size_t{2}}) {
        const auto outline = json::detail::parse_fast(text, depth);
        if (outline.has_value() != fast.has_value() ||
            (fast && !json_same(*outline, json_cut(*fast, depth)))) {
            return "the fast reader's outline to " + std::to_string(depth) + " levels differs";
        }
    }
    // The kinds at the top: read as `parse` reads the text, acceptance and message alike.
    const auto kinds = json::parse_kinds(text);
    const auto parsed = json::parse(text);
    if (kinds.has_value() != parsed.has_value() || (parsed && *kinds != json::kinds_of(*parsed)) ||
        (!parsed && kinds.error().message() != parsed.error().message())) {
        return std::string("the kinds at the top are not read as the text is");
    }
    if (!fast) {
        const auto value = json::parse(text);
        if (value.has_value() != full.has_value() || (full && !json_same(*value, *full)) ||
            (!full && value.error().message() != full.error().message())) {
            return std::string("a text the fast reader declines is not read as the library reads it");
        }
        return std::nullopt;
    }
    if (!full) {
        return "the fast reader accepts a text the library refuses: " + full.error().message();
    }
    if (!json_same(*fast, *full)) {
        return "the fast reader gives another value than the library:\n" + json::dump(*fast) + "\n" +
               json::dump(*full);
    }
    return std::nullopt;
}

// A folder of the process's own under the temporary folder, made at the first call and removed at exit, for
// checks that must read their input from a file.
inline const fs::path &scratch_folder()
{
    struct Scratch {
        fs::path path;
        Scratch()
        {
            const char *tmp = std::getenv("TMPDIR");
            std::string pattern =
                std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/vrw_fuzz_XXXXXX";
            if (::mkdtemp(pattern.data()) == nullptr) {
                std::abort();
            }
            path = pattern;
        }
        ~Scratch()
        {
            std::error_code ignored;
            fs::remove_all(path, ignored);
        }
    };
    static const Scratch scratch;
    return scratch.path;
}

// Writes `bytes` as the whole file at `path`: a plain write, without the flushes of the program's own
// writers, which would cost the fuzzer most of its time.
inline bool put_file(const fs::path &path, std::string_view bytes)
{
    const Fd file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    return file.is_open() && write_all(file.get(), bytes).has_value();
}

// Whether the fields the listing reader gave are those of the whole reading's document.
inline bool same_fields(const model::StatusFields &fields, const model::StatusDocument &document)
{
    return fields.status == document.status && fields.summary == document.summary &&
           fields.updated == document.updated && fields.prs.has_value() == document.prs.has_value() &&
           (!fields.prs || std::ranges::equal(*fields.prs, *document.prs));
}

// The listing reader (`StatusFileReader`) against the whole-file reader (`parse_status_file`, that is the
// file read as UTF-8 text and `parse_status_text`), on the same file: both accept it with the same fields or
// both refuse it with the same message. One reader reads the text, a fixed file with every field, then the
// text again, so that nothing it keeps from one file to the next shows in the next one's fields.
inline Finding check_status_reader(std::string_view text)
{
    static constexpr std::string_view k_other =
        "---\nstatus: completed\nsummary: other\nupdated: '2024-02-02'\nprs: [7, 8, 9]\nx: [1]\n---\nbody\n";
    const fs::path &folder = scratch_folder();
    static const bool other_written = put_file(folder / "other.md", k_other);
    // A new file each time: ext4 flushes a file that was truncated and written again when it is closed.
    ::unlink((folder / "input.md").c_str());
    if (!other_written || !put_file(folder / "input.md", text)) {
        return std::string("the input could not be written to a file");
    }
    auto open = open_directory(folder);
    if (!open) {
        return "the scratch folder could not be opened: " + open.error().message();
    }
    model::StatusFileReader reader(*open, folder);
    for (const char *name : {"input.md", "other.md", "input.md"}) {
        const auto fields = reader.read(name);
        const auto document = model::parse_status_file(folder / name);
        if (fields.has_value() != document.has_value()) {
            return std::string("StatusFileReader ") + (fields ? "accepts" : "refuses") + " a file that " +
                   "parse_status_file " + (document ? "accepts" : "refuses");
        }
        if (!fields && fields.error().message() != document.error().message()) {
            return "StatusFileReader refuses with another message: " + fields.error().message() + "\n" +
                   document.error().message();
        }
        if (fields && !same_fields(*fields, *document)) {
            return std::string("StatusFileReader gives other fields than parse_status_file for ") + name;
        }
    }
    return std::nullopt;
}

// The status-file reader and writer: an accepted file renders, the rendering reads back as the same document,
// and rendering that again gives the same bytes. The listing reader reads every text as the whole reading
// does (`check_status_reader`).
inline Finding check_status_text(std::string_view text)
{
    if (auto finding = check_status_reader(text)) {
        return finding;
    }
    const fs::path path = "STATUS.md";
    const auto document = model::parse_status_text(text, path);
    if (!document) {
        return std::nullopt;
    }
    const auto rendered = model::render_status_file(*document);
    if (!rendered) {
        return "a document that was read does not render: " + rendered.error().message();
    }
    const auto again = model::parse_status_text(*rendered, path);
    if (!again) {
        return "the rendered file is refused: " + again.error().message() + "\n" + *rendered;
    }
    if (again->status != document->status || again->summary != document->summary ||
        again->updated != document->updated || again->prs != document->prs ||
        again->extra != document->extra) {
        return "the rendered file reads back as another document:\n" + *rendered;
    }
    const auto twice = model::render_status_file(*again);
    if (!twice || *twice != *rendered) {
        return "rendering the re-read document changes its bytes:\n" + *rendered;
    }
    return std::nullopt;
}

// Whether utf8proc decodes every sequence of `text`.
inline bool utf8proc_accepts(std::string_view text)
{
    const auto *bytes = reinterpret_cast<const utf8proc_uint8_t *>(text.data());
    const auto size = static_cast<utf8proc_ssize_t>(text.size());
    for (utf8proc_ssize_t pos = 0; pos < size;) {
        utf8proc_int32_t code_point = 0;
        const utf8proc_ssize_t length = utf8proc_iterate(bytes + pos, size - pos, &code_point);
        if (length <= 0) {
            return false;
        }
        pos += length;
    }
    return true;
}

// Whether ICU converts `text` to UTF-16 without finding an ill-formed sequence (measuring only).
inline bool icu_accepts(std::string_view text)
{
    std::int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8(nullptr, 0, &length, text.data(), static_cast<std::int32_t>(text.size()), &status);
    return U_SUCCESS(status) || status == U_BUFFER_OVERFLOW_ERROR;
}

// The UTF-8 check (`unicode::is_valid_utf8`, which skips ASCII many bytes at a time) against utf8proc's and
// ICU's decoding of the same bytes, over every substring of a short input and every prefix and suffix of a
// longer one, so that ill-formed sequences fall at every place of the check's blocks and at its tail; and
// `lossy_utf8` gives well-formed text, the text itself when it is well-formed.
inline Finding check_utf8(std::string_view bytes)
{
    constexpr std::size_t k_every_substring = 128;
    const auto agrees = [](std::string_view text) {
        const bool valid = unicode::is_valid_utf8(text);
        return valid == utf8proc_accepts(text) && valid == icu_accepts(text);
    };
    const auto at = [](std::size_t offset, std::size_t length) {
        return "is_valid_utf8 differs from the libraries on the " + std::to_string(length) + " bytes at " +
               std::to_string(offset);
    };
    if (bytes.size() <= k_every_substring) {
        for (std::size_t offset = 0; offset <= bytes.size(); ++offset) {
            for (std::size_t length = 0; offset + length <= bytes.size(); ++length) {
                if (!agrees(bytes.substr(offset, length))) {
                    return at(offset, length);
                }
            }
        }
    } else {
        for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
            if (!agrees(bytes.substr(cut))) {
                return at(cut, bytes.size() - cut);
            }
            if (!agrees(bytes.substr(0, cut))) {
                return at(0, cut);
            }
        }
    }
    const std::string lossy = unicode::lossy_utf8(bytes);
    if (!utf8proc_accepts(lossy) || (utf8proc_accepts(bytes) && lossy != bytes)) {
        return std::string("lossy_utf8 gives ill-formed text, or changes well-formed text");
    }
    return std::nullopt;
}

// The GitHub settings reader: an accepted file is written by the settings writer as a text that reads back
// as an equal record.
inline Finding check_github_settings(std::string_view text)
{
    const auto config = github::deserialize_github_config(text);
    if (!config) {
        return std::nullopt;
    }
    const auto written = github::serialize_github_config(*config);
    if (!written) {
        return "settings that were read do not render: " + written.error().message();
    }
    const auto again = github::deserialize_github_config(*written);
    if (!again || *again != *config) {
        return "the written settings read back differently:\n" + *written;
    }
    return std::nullopt;
}

// The issue-link reader: a `github` value that reads as a linkage is stored into a status document, rendered,
// read again and gives an equal linkage.
inline Finding check_github_linkage(std::string_view text)
{
    const auto value = yaml::parse(text);
    if (!value || !*value) {
        return std::nullopt;
    }
    const auto linkage = github::github_linkage_from_value(**value);
    if (!linkage) {
        return std::nullopt;
    }
    model::StatusDocument document{"open", "s", "2024-01-01", std::nullopt, {}, {}};
    if (const auto stored = github::store_linkage(document, *linkage); !stored) {
        return "a linkage that was read cannot be stored: " + stored.error().message();
    }
    const auto rendered = model::render_status_file(document);
    if (!rendered) {
        return "a stored linkage does not render: " + rendered.error().message();
    }
    const auto reread = model::parse_status_text(*rendered, "STATUS.md");
    if (!reread) {
        return "the rendered linkage is refused: " + reread.error().message() + "\n" + *rendered;
    }
    const auto entry = model::extra_value(*reread, "github");
    const auto again = entry ? github::github_linkage_from_value(*entry) : Result<github::GithubLinkage>();
    if (!entry || !again || *again != *linkage) {
        return "the rendered linkage reads back differently:\n" + *rendered;
    }
    return std::nullopt;
}

// The readers of `gh api` replies. Nothing to compare: they must only end, with a record or a refusal.
inline Finding check_issue_response(std::string_view text)
{
    (void)github::deserialize_issue_response(text);
    (void)github::deserialize_issue_response_list(text);
    return std::nullopt;
}

// The JSON reader (JSON Schema files, event payloads, replies) and writer: an accepted value is written and
// read back as an equal value.
inline Finding check_json(std::string_view text)
{
    const auto value = json::parse(text);
    // The outline that contract checks read accepts and refuses exactly what the whole reading does.
    const auto outline = json::parse_outline(text, 1);
    if (outline.has_value() != value.has_value() ||
        (value && (outline->type() != value->type() || outline->size() != value->size())) ||
        (!value && outline.error().message() != value.error().message())) {
        return std::string("the outline and the whole reading disagree");
    }
    if (!value) {
        return std::nullopt;
    }
    const std::string written = json::dump(*value);
    const auto again = json::parse(written);
    if (!again) {
        return "the reader refused the writer's text: " + again.error().message() + "\n" + written;
    }
    if (*again != *value) {
        return "the writer's text reads back as another value:\n" + written;
    }
    return std::nullopt;
}

// `parse_repo_slug`: an accepted text gives an owner and a name, both non-empty and without '/'.
inline Finding check_repo_slug(std::string_view text)
{
    const auto slug = github::parse_repo_slug(text);
    if (!slug) {
        return std::nullopt;
    }
    const auto bad = [](const std::string &part) {
        return part.empty() || part.find('/') != std::string::npos;
    };
    if (bad(slug->owner) || bad(slug->name)) {
        return "an accepted slug has an empty part or one with '/': " + slug->text();
    }
    return std::nullopt;
}

// The Markdown renderer at the width the first two bytes give (below 1024: a terminal is never wider), over
// the rest as the document. It must give at least one line, and its output stays within a fixed factor of
// the document's size times the code boxes' width: nothing may grow with the square of the input.
inline Finding check_markdown(std::string_view bytes)
{
    if (bytes.size() < 2) {
        return std::nullopt;
    }
    const std::size_t width = (static_cast<unsigned char>(bytes[0]) |
                               static_cast<std::size_t>(static_cast<unsigned char>(bytes[1])) << 8) %
                              1024;
    const std::string_view markdown = bytes.substr(2);
    const tui::Text text = tui::render_markdown(markdown, width);
    if (text.empty()) {
        return "no line for a document";
    }
    std::size_t output = 0;
    for (const tui::Line &line : text) {
        for (const auto &span : line.spans) {
            output += span.content.size();
        }
    }
    const std::size_t limit = 64 * (markdown.size() + 1) * (std::max<std::size_t>(width, 8) + 8);
    if (output > limit) {
        return "the rendering is " + std::to_string(output) + " bytes for a document of " +
               std::to_string(markdown.size());
    }
    return std::nullopt;
}

// The stream decoder gives the same keys whether the input comes in one read or a byte per read, pasted text
// included, and is left waiting for the rest of a cut-off sequence alike.
inline Finding check_key_decoder(std::string_view bytes)
{
    tui::KeyDecoder whole;
    std::vector<tui::KeyEvent> whole_keys;
    whole.feed(bytes, whole_keys);
    tui::KeyDecoder split;
    std::vector<tui::KeyEvent> split_keys;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        split.feed(bytes.substr(i, 1), split_keys);
    }
    if (whole_keys != split_keys) {
        return "keys differ when the input comes a byte per read";
    }
    if (whole.waiting() != split.waiting()) {
        return "a cut-off sequence kept in one reading only";
    }
    return std::nullopt;
}

// The terminal key decoder over a whole input buffer, as the event reader feeds it: every key consumes at
// least one byte and no more than what is left; a sequence may be incomplete only at the end, and only while
// it is short (the reader keeps an incomplete sequence and decodes it again after every read).
inline Finding check_keys(std::string_view bytes)
{
    constexpr std::size_t k_longest_incomplete = 300;
    std::size_t used = 0;
    while (used < bytes.size()) {
        const tui::DecodedKey decoded = tui::decode_key(bytes.substr(used));
        if (decoded.status == tui::DecodedKey::Status::incomplete) {
            if (bytes.size() - used > k_longest_incomplete) {
                return "an incomplete sequence of " + std::to_string(bytes.size() - used) + " bytes";
            }
            return std::nullopt;
        }
        if (decoded.length == 0 || decoded.length > bytes.size() - used) {
            return "a key of " + std::to_string(decoded.length) + " bytes with " +
                   std::to_string(bytes.size() - used) + " left";
        }
        if (decoded.key.code == tui::KeyCode::character && decoded.key.character == 0 &&
            !has_modifier(decoded.key.modifiers, tui::KeyModifiers::control)) {
            return "a NUL character without Control";
        }
        used += decoded.length;
    }
    return check_key_decoder(bytes);
}

} // namespace vrw::fuzz

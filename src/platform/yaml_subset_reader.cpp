// The subset reader: block documents of one-line scalars, read in one pass over the lines.
//
// Most documents read are status frontmatters as `vrw` writes them (block mappings of one-line scalars, at
// times with a sequence of numbers or a nested mapping of issue links) and contracts written in the same
// plain block style. libyaml spends most of its effort on such texts in setting up buffers, tokens and
// events, so this reader takes them in one pass over the lines. It accepts only a conservative subset whose
// reading by libyaml is not in doubt (block mappings and sequences indented by two spaces, one-line plain and
// quoted scalars without escapes, flow sequences of plain scalars, the empty flow mapping, comments, blank
// lines) and declines everything else (other flow collections, tags, anchors, escapes, block scalars,
// characters outside the Basic Multilingual Plane, repeated keys, other indentation, ...), which then goes to
// the full reader. What it accepts, it reads as the full reader does.

#include "platform/unicode.hpp"
#include "platform/yaml.hpp"
#include "platform/yaml_scalars.hpp"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vrw::yaml::detail {

namespace {

// Keys past this count in one mapping go to the full reader, which finds repeated keys by hashing.
constexpr std::size_t k_max_subset_entries = 64;
// libyaml refuses implicit keys longer than 1024 characters; keys here stay far below.
constexpr std::size_t k_max_subset_key = 128;
constexpr std::size_t k_max_subset_depth = 16;

// True when every character may stand in a one-line scalar of the subset: printable ASCII, or a printable
// character of the Basic Multilingual Plane that libyaml takes as is (not a line or paragraph separator, not
// a byte-order mark, not U+FFFD, so that ill-formed UTF-8 is never taken for it).
bool all_simple_chars(std::string_view text)
{
    // Eight bytes at a time while they are all printable ASCII, as most text here is: a word passes when no
    // byte has its high bit set, none is below 0x20 and none is 0x7F (the tests of "a byte below n" on a
    // word whose bytes are all below 0x80 are exact).
    constexpr std::uint64_t k_ones = 0x0101010101010101;
    constexpr std::uint64_t k_highs = 0x8080808080808080;
    std::size_t pos = 0;
    for (; pos + 8 <= text.size(); pos += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + pos, sizeof word);
        const std::uint64_t below_space = (word - 0x20 * k_ones) & ~word;
        const std::uint64_t del = word ^ (0x7F * k_ones);
        const std::uint64_t is_del = (del - k_ones) & ~del;
        if (((word | below_space | is_del) & k_highs) != 0) {
            break;
        }
    }
    while (pos < text.size()) {
        const auto byte = static_cast<unsigned char>(text[pos]);
        if (byte >= 0x20 && byte <= 0x7E) {
            ++pos;
            continue;
        }
        if (byte < 0x80) {
            return false;
        }
        const char32_t cp = unicode::next_code_point(text, pos);
        const bool printable = (cp >= 0xA0 && cp <= 0xD7FF && cp != 0x2028 && cp != 0x2029) ||
                               (cp >= 0xE000 && cp < 0xFFFD && cp != 0xFEFF);
        if (!printable) {
            return false;
        }
    }
    return true;
}

// What the reader knows of a part of the line it is on, found once for the whole line: that all its
// characters are simple (`all_simple_chars`), that it holds no '#'. Nothing is known of other texts.
struct Known {
    bool simple = false;
    bool no_hash = false;
};

// The position of the first " #" in `text`. '#' is rare in scalars, so it is looked for first: one search
// over the text rather than one for every space.
std::size_t find_comment_start(std::string_view text, Known known = {})
{
    if (known.no_hash) {
        return std::string_view::npos;
    }
    for (std::size_t hash = text.find('#', 1); hash != std::string_view::npos;
         hash = text.find('#', hash + 1)) {
        if (text[hash - 1] == ' ') {
            return hash - 1;
        }
    }
    return std::string_view::npos;
}

// The position of the first ": " in `text`, looked for by its rarer ':'.
std::size_t find_colon_space(std::string_view text)
{
    for (std::size_t colon = text.find(':'); colon != std::string_view::npos && colon + 1 < text.size();
         colon = text.find(':', colon + 1)) {
        if (text[colon + 1] == ' ') {
            return colon;
        }
    }
    return std::string_view::npos;
}

// The scalar that begins `text` without a comment after it ("value  # note" gives "value"); none when what
// follows the scalar is not a comment. Quoted scalars end at their next quote and flow sequences at the first
// ']'; `simple_scalar` and `simple_flow_sequence` then judge the scalar itself.
std::optional<std::string_view> without_comment(std::string_view text, Known known = {})
{
    if (text.empty()) {
        return std::nullopt;
    }
    std::size_t end = text.size();
    if (text.front() == '"' || text.front() == '\'' || text.front() == '[') {
        const std::size_t close = text.find(text.front() == '[' ? ']' : text.front(), 1);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        end = close + 1;
    } else if (const std::size_t comment = find_comment_start(text, known);
               comment != std::string_view::npos) {
        end = comment;
        while (end > 0 && text[end - 1] == ' ') {
            --end;
        }
    }
    const std::string_view rest = text.substr(end);
    if (!rest.empty()) {
        const std::size_t hash = rest.find_first_not_of(' ');
        if (hash == 0 || hash == std::string_view::npos || rest[hash] != '#' ||
            !(known.simple || all_simple_chars(rest))) {
            return std::nullopt;
        }
    }
    return text.substr(0, end);
}

// A scalar of the subset as written: the text between the quotes of a quoted scalar, or a plain scalar's
// text.
struct SimpleScalar {
    std::string_view text;
    bool quoted = false;
};

// The scalar that fills the rest of a line: a quoted text without escapes, or a plain text that libyaml reads
// as written. None for anything else.
std::optional<SimpleScalar> simple_scalar(std::string_view text, Known known = {})
{
    if (text.empty() || !(known.simple || all_simple_chars(text))) {
        return std::nullopt;
    }
    // Quoted: the text between the quotes, when it holds neither the quote nor, in double quotes, an escape.
    if (text.front() == '"' || text.front() == '\'') {
        const char quote = text.front();
        const std::string_view inner = text.substr(1);
        if (inner.empty() || inner.back() != quote) {
            return std::nullopt;
        }
        const std::string_view content = inner.substr(0, inner.size() - 1);
        if (content.find(quote) != std::string_view::npos ||
            (quote == '"' && content.find('\\') != std::string_view::npos)) {
            return std::nullopt;
        }
        return SimpleScalar{content, true};
    }
    static constexpr ByteSet k_indicators("-?:,[]{}#&*!|>'\"%@` ");
    if (k_indicators.contains(text.front()) || text.back() == ' ' || text.back() == ':' ||
        find_colon_space(text) != std::string_view::npos ||
        find_comment_start(text, known) != std::string_view::npos) {
        return std::nullopt;
    }
    return SimpleScalar{text, false};
}

Value scalar_value(const SimpleScalar &scalar)
{
    return scalar.quoted ? Value::string(std::string(scalar.text)) : resolve_plain(scalar.text);
}

// A mapping key as keys compare: a string by its text, a key of another type (null, boolean, number) by its
// value, so that `1` and `01`, or `true` and `True`, are the same key. Only the text is held; the few keys of
// another type are typed again when compared with each other.
struct SimpleKey {
    std::string_view text;
    bool is_string = true;

    friend bool operator==(const SimpleKey &a, const SimpleKey &b)
    {
        if (a.is_string != b.is_string) {
            return false;
        }
        return a.text == b.text || (!a.is_string && resolve_plain(a.text) == resolve_plain(b.text));
    }
};

// Whether a plain text holds a sign that no null, boolean or number form has: in those, '-' and '+' stand
// only first or right after the 'e' or 'E' of an exponent. Dates ("2025-05-03") are such texts.
bool has_inner_sign(std::string_view text)
{
    for (std::size_t i = 1; i < text.size(); ++i) {
        if ((text[i] == '-' || text[i] == '+') && text[i - 1] != 'e' && text[i - 1] != 'E') {
            return true;
        }
    }
    return false;
}

// Whether the scalar reads as a string, without building its value where that can be helped.
bool is_string_scalar(const SimpleScalar &scalar)
{
    return scalar.quoted || !is_typed_start(scalar.text.front()) || has_inner_sign(scalar.text) ||
           resolve_plain(scalar.text).is_string();
}

// "[a, b]" or "[]": a flow sequence of plain scalars written with ", " between them, none of which holds a
// flow indicator, ':', '#' or a quote. Stores the sequence in `out` when there is one, with its items when
// `keep_items`.
bool simple_flow_sequence(std::string_view text, Value *out, bool keep_items, Known known)
{
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return false;
    }
    std::string_view inner = text.substr(1, text.size() - 2);
    Sequence items;
    while (!inner.empty()) {
        const std::size_t comma = inner.find(", ");
        const std::string_view item = inner.substr(0, comma);
        static constexpr ByteSet k_refused(",[]{}:#\"'");
        if (std::any_of(item.begin(), item.end(), [](char c) { return k_refused.contains(c); })) {
            return false;
        }
        const auto scalar = simple_scalar(item, known);
        if (!scalar) {
            return false;
        }
        if (out != nullptr && keep_items) {
            items.push_back(scalar_value(*scalar));
        }
        if (comma == std::string_view::npos) {
            break;
        }
        inner.remove_prefix(comma + 2);
        if (inner.empty()) {
            return false; // "[a, ]"
        }
    }
    if (out != nullptr) {
        *out = Value::sequence(std::move(items));
    }
    return true;
}

// An entry line "key: rest" or "key:": the key, a one-line plain or quoted scalar of the subset, and the text
// after the ':' (empty, or starting with a space). None for any other line.
struct SimpleEntry {
    SimpleScalar key;
    std::string_view rest;
};

std::optional<SimpleEntry> simple_entry(std::string_view content, Known known)
{
    std::size_t colon = std::string_view::npos;
    if (!content.empty() && (content.front() == '"' || content.front() == '\'')) {
        const std::size_t close = content.find(content.front(), 1);
        colon = close == std::string_view::npos ? close : close + 1;
    } else {
        colon = content.find(':');
    }
    if (colon >= content.size() || content[colon] != ':' || colon > k_max_subset_key) {
        return std::nullopt;
    }
    const std::string_view rest = content.substr(colon + 1);
    if (!rest.empty() && rest.front() != ' ') {
        return std::nullopt; // ':' inside a plain key, or nothing between ':' and the value
    }
    const auto key = simple_scalar(content.substr(0, colon), known);
    if (!key) {
        return std::nullopt;
    }
    return SimpleEntry{*key, rest};
}

// The value after "key: ": a scalar, a flow sequence of scalars, or the empty flow mapping; false for
// anything else. Stores the value in `out` when there is one, a flow sequence with its items when
// `keep_items`; a string scalar read for `field` is kept as its text instead.
bool simple_inline_value(std::string_view rest, Value *out, bool keep_items, Known known, RootField *field)
{
    const auto text = without_comment(rest, known);
    if (!text) {
        return false;
    }
    if (*text == "{}") {
        if (out != nullptr) {
            *out = Value::mapping({});
        }
        return true;
    }
    if (text->starts_with('[')) {
        return simple_flow_sequence(*text, out, keep_items, known);
    }
    const auto scalar = simple_scalar(*text, known);
    if (!scalar) {
        return false;
    }
    if (field != nullptr && is_string_scalar(*scalar)) {
        field->is_string = true;
        field->text = scalar->text;
    } else if (out != nullptr) {
        *out = scalar_value(*scalar);
    }
    return true;
}

// A document start or end marker: "---" or "..." followed by a blank or the end of the line.
bool is_document_marker(std::string_view line)
{
    return (line.starts_with("---") || line.starts_with("...")) &&
           (line.size() == 3 || line[3] == ' ' || line[3] == '\t');
}

// The empty key stack of a reading. It is kept between the readings of a thread (none of which reads another
// text on the way), so that a reading allocates it only when it holds more keys than any reading before.
std::vector<SimpleKey> &key_stack()
{
    thread_local std::vector<SimpleKey> keys;
    keys.clear();
    return keys;
}

// Reads, line by line: a mapping is lines "key: value" and "key:" at one indentation; after "key:" come lines
// "- item" at the key's indentation or two spaces in (a sequence), or lines two spaces in (a nested mapping),
// or nothing (null). An item is a scalar, or a mapping whose first entry stands on the item's line and whose
// other entries stand two spaces in from the '-'. Values are built where they will stay (an entry's value in
// its mapping, an item in its sequence), so that they are not moved on their way up. Collections deeper than
// `keep` levels (the root being level 1) are read and checked alike, but come back empty: nothing in them is
// built, typed or stored.
class SimpleReader {
  public:
    SimpleReader(std::string_view text, std::size_t keep) : m_text(text), m_keep(keep), m_keys(key_stack())
    {
        next_line();
    }

    std::optional<Value> read()
    {
        std::optional<Value> root(std::in_place);
        if (!mapping(0, 1, &*root) || !m_at_end) {
            return std::nullopt;
        }
        return root;
    }

    // Reads the root mapping into `fields`, building only the values of `keys` that are not strings (see
    // `RootFieldReader`).
    bool read_fields(std::span<const std::string_view> keys, std::vector<RootField> &fields)
    {
        fields.clear();
        m_root_keys = keys;
        m_fields = &fields;
        return mapping(0, 1, nullptr) && m_at_end;
    }

  private:
    // Moves to the next line that holds a node: blank lines and comment lines are skipped. A comment line
    // that libyaml would refuse ends the reading as a line that no rule accepts.
    void next_line()
    {
        while (m_pos < m_text.size()) {
            const std::size_t end = std::min(m_text.find('\n', m_pos), m_text.size());
            const std::string_view line = m_text.substr(m_pos, end - m_pos);
            m_pos = end + 1;
            m_indent = std::min(line.find_first_not_of(' '), line.size());
            m_content = line.substr(m_indent);
            const bool blank = m_content.empty();
            if (blank) {
                continue;
            }
            // Most lines are all simple characters without a '#': every part of them is then known to be.
            m_known.simple = all_simple_chars(m_content);
            m_known.no_hash = m_content.find('#') == std::string_view::npos;
            const bool comment = m_content.front() == '#' && m_known.simple;
            if (!comment) {
                return;
            }
        }
        m_at_end = true;
    }

    // Whether the value of the root key `key` is read into its field.
    bool root_value_kept(const SimpleKey &key) const
    {
        return key.is_string &&
               std::find(m_root_keys.begin(), m_root_keys.end(), key.text) != m_root_keys.end();
    }

    bool at_item(std::size_t column) const
    {
        return !m_at_end && m_indent == column && m_content.starts_with("- ");
    }

    // Each of the functions below reads one node and stores it in `out`, unless `out` is null (the node is
    // inside a collection below the kept levels).
    bool mapping(std::size_t indent, std::size_t depth, Value *out)
    {
        const bool keep = out != nullptr && depth <= m_keep;
        Mapping entries;
        if (keep) {
            entries.reserve(8); // most mappings here are this small: one allocation, not four
        }
        // This mapping's keys stand on top of the key stack, above those of the mappings it is inside.
        const std::size_t first_key = m_keys.size();
        while (!m_at_end && m_indent == indent) {
            // "---" or "..." at the start of a line ends the document for libyaml, whatever follows.
            if (indent == 0 && is_document_marker(m_content)) {
                return false;
            }
            const auto entry = m_keys.size() - first_key < k_max_subset_entries
                                   ? simple_entry(m_content, m_known)
                                   : std::nullopt;
            if (!entry) {
                return false;
            }
            Value *value = nullptr;
            RootField *field = nullptr;
            SimpleKey key{entry->key.text};
            if (keep) {
                auto &[key_value, entry_value] = entries.emplace_back(scalar_value(entry->key), Value());
                key.is_string = key_value.is_string();
                value = &entry_value;
            } else {
                key.is_string = is_string_scalar(entry->key);
                if (depth == 1 && m_fields != nullptr) {
                    RootField &root_entry = m_fields->emplace_back();
                    root_entry.key_is_string = key.is_string;
                    root_entry.key = key.is_string ? key.text : std::string_view();
                    if (root_value_kept(key)) {
                        field = &root_entry;
                        value = &root_entry.value;
                    }
                }
            }
            if (std::find(m_keys.begin() + static_cast<std::ptrdiff_t>(first_key), m_keys.end(), key) !=
                m_keys.end()) {
                return false; // the full reader reports it
            }
            m_keys.push_back(key);
            if (entry->rest.empty()) {
                next_line();
                if (!value_below(indent, depth, value)) {
                    return false;
                }
            } else {
                if (!simple_inline_value(entry->rest.substr(1), value, depth + 1 <= m_keep, m_known, field)) {
                    return false;
                }
                next_line();
            }
        }
        const bool empty = m_keys.size() == first_key;
        m_keys.resize(first_key);
        if (empty || (!m_at_end && m_indent > indent)) {
            return false;
        }
        if (out != nullptr) {
            *out = Value::mapping(std::move(entries));
        }
        return true;
    }

    // The value of a key that ended its line, read from the lines below it; `out` stays null when there are
    // none.
    bool value_below(std::size_t indent, std::size_t depth, Value *out)
    {
        bool ok = true;
        if (depth >= k_max_subset_depth) {
            ok = false;
        } else if (at_item(indent)) {
            ok = sequence(indent, depth + 1, out);
        } else if (at_item(indent + 2)) {
            ok = sequence(indent + 2, depth + 1, out);
        } else if (!m_at_end && m_indent == indent + 2) {
            ok = mapping(indent + 2, depth + 1, out);
        }
        return ok && (m_at_end || m_indent <= indent);
    }

    bool sequence(std::size_t column, std::size_t depth, Value *out)
    {
        const bool keep = out != nullptr && depth <= m_keep;
        Sequence items;
        while (at_item(column)) {
            const std::string_view rest = m_content.substr(2);
            const auto text = without_comment(rest, m_known);
            const auto scalar = text ? simple_scalar(*text, m_known) : std::nullopt;
            Value *item = keep ? &items.emplace_back() : nullptr;
            if (scalar) {
                if (item != nullptr) {
                    *item = scalar_value(*scalar);
                }
                next_line();
            } else if (depth < k_max_subset_depth && simple_entry(rest, m_known)) {
                // The item's line goes on as the first line of a mapping two spaces in.
                m_indent = column + 2;
                m_content = rest;
                if (!mapping(column + 2, depth + 1, item)) {
                    return false;
                }
            } else {
                return false;
            }
        }
        if (out != nullptr) {
            *out = Value::sequence(std::move(items));
        }
        return true;
    }

    std::string_view m_text;
    std::size_t m_keep;
    std::span<const std::string_view> m_root_keys; // the root keys read into `m_fields`
    std::vector<RootField> *m_fields = nullptr;    // the root entries, when reading fields
    std::vector<SimpleKey> &m_keys; // the keys read so far of the mappings being read, outermost first
    std::size_t m_pos = 0;
    bool m_at_end = false;
    std::size_t m_indent = 0;
    std::string_view m_content;
    Known m_known; // of `m_content`
};

} // namespace

std::optional<Value> parse_subset(std::string_view text, std::size_t depth)
{
    return SimpleReader(text, depth).read();
}

bool parse_subset_fields(std::string_view text, std::span<const std::string_view> keys,
                         std::vector<RootField> &fields)
{
    return SimpleReader(text, std::numeric_limits<std::size_t>::max()).read_fields(keys, fields);
}

} // namespace vrw::yaml::detail

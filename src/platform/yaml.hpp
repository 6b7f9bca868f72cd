#pragma once

// The YAML value tree and its reader and writer, on libyaml's event parser and emitter.

#include "platform/error.hpp"

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw::yaml {

class Value;
using Sequence = std::vector<Value>;
using Mapping = std::vector<std::pair<Value, Value>>; // insertion order kept

// How a scalar was written; `unknown` for a value that was not read by `parse_with_styles`.
enum class ScalarStyle : std::uint8_t { unknown, plain, single_quoted, double_quoted, literal, folded };

namespace detail {
// `scalar` (not a collection or a tag) marked as written in `style`, `text` being the text read.
Value written_as(Value scalar, ScalarStyle style, std::string text);
} // namespace detail

// One YAML node: null, boolean, integer (signed 64-bit, unsigned above INT64_MAX, or beyond both held as its
// text), floating point, string, sequence, mapping, or a tag around another value. Values are immutable;
// copies share their collections and tags (a string's text is held in the value itself).
class Value {
  public:
    enum class Kind { null, boolean, integer, floating, string, sequence, mapping, tagged };

    Value() = default; // null
    static Value boolean(bool value);
    static Value integer(std::int64_t value);
    // Any unsigned value; one that fits in 64 signed bits is the same value as `integer` gives.
    static Value unsigned_integer(std::uint64_t value);
    // An integer that no 64-bit type holds, as `text`: a core schema integer form ([-+]?[0-9]+, 0o[0-7]+ or
    // 0x[0-9a-fA-F]+) whose value lies beyond them, kept exactly as written and written back so. Two such
    // integers are equal when they have the same sign, base and digits, leading zeros, a '+' and the case of
    // hexadecimal digits aside; the same number written in two bases is not compared across them, which
    // would take a conversion that grows with the square of the length.
    static Value big_integer(std::string text);
    static Value floating(double value);
    static Value string(std::string value);
    static Value sequence(Sequence items);
    static Value mapping(Mapping entries);
    // `tag` as written after expansion of its handle: "!foo", "tag:example.com,2000:x",
    // "tag:yaml.org,2002:binary".
    static Value tagged(std::string tag, Value inner);

    Kind kind() const { return m_kind; }
    bool is_null() const { return m_kind == Kind::null; }
    bool is_string() const { return m_kind == Kind::string; }
    bool is_mapping() const { return m_kind == Kind::mapping; }
    bool is_sequence() const { return m_kind == Kind::sequence; }
    // An integer made by `big_integer`, beyond every 64-bit type; `source_text` gives its text.
    bool is_big_integer() const { return m_big_integer; }

    // The accessors below answer for their own kind; on any other kind they give false, none, 0 or an empty
    // text, sequence or mapping.
    bool as_bool() const;
    // True for an integer below zero.
    bool is_negative_integer() const;
    // An integer from zero to 2^64 - 1.
    std::optional<std::uint64_t> as_uint64() const;
    // An integer that fits in 64 signed bits.
    std::optional<std::int64_t> as_int64() const;
    // A floating-point value, or an integer converted to floating point.
    double as_double() const;
    const std::string &as_string() const;
    const Sequence &as_sequence() const;
    const Mapping &as_mapping() const;
    // Tagged kind: the tag and the value inside it.
    const std::string &tag() const;
    const Value &tagged_value() const;
    // The value with all its tags looked through.
    const Value &untagged() const;

    // For a scalar read by `parse_with_styles`: how it was written, and its text as read (escapes and line
    // folding applied) before it was typed, so that a plain 1.50 gives "1.50". A string made by
    // `plain_string` gives `ScalarStyle::plain`. Any other value gives `ScalarStyle::unknown` and an empty
    // text, except that a string gives its own text and an integer beyond 64 bits its digits as written.
    ScalarStyle style() const { return m_style; }
    const std::string &source_text() const { return m_text; }

    // Structural equality, tags included; how a scalar was written does not count. Floating-point values
    // compare by value, except that NaN equals NaN.
    bool operator==(const Value &other) const;

  private:
    struct Payload;
    friend Value detail::written_as(Value scalar, ScalarStyle style, std::string text);

    Kind m_kind = Kind::null;
    bool m_above_int64 = false;                 // integer held as an unsigned value above INT64_MAX
    bool m_big_integer = false;                 // integer beyond 64 bits, held as its text in `m_text`
    ScalarStyle m_style = ScalarStyle::unknown; // in what would be padding: no added size
    std::uint64_t m_bits = 0;                   // boolean, integer or floating-point value
    std::string m_text; // string value (short texts need no allocation), an integer beyond 64 bits as
                        // written, or the text read of another scalar by `parse_with_styles`; empty for
                        // collections and tags
    std::shared_ptr<const Payload> m_payload; // sequence, mapping or tagged value
};

// Reads exactly one YAML document; none for an empty stream (nothing, or only comments and blank lines).
// Plain untagged scalars are typed by the YAML 1.2 core schema (no dates; integers beyond 64 bits are kept as
// written, see `Value::big_integer`); quoted, block and "!"-tagged scalars are strings; the core tags (!!str,
// !!int, !!float, !!bool, !!null, !!seq, !!map) give their type; other tags are kept around the value typed
// as if untagged. Fails on a syntax error, a second document, a repeated key in a mapping, an unknown alias,
// aliases that expand too far, nesting too deep (more than 512 levels, or more than 64 flow collections), or
// a scalar that does not fit its core tag. The error's message describes the problem; callers attach their
// own context message.
Result<std::optional<Value>> parse(std::string_view text);

// Reads and checks `text` exactly as `parse` does (the same texts are accepted, with the same errors), but
// keeps collections only down to `depth` levels: the root collection is level 1, and a sequence or mapping at
// a deeper level comes back empty (of its own kind). Scalars at kept levels are typed as `parse` types them.
Result<std::optional<Value>> parse_outline(std::string_view text, std::size_t depth);

// One entry of a root mapping as `RootFieldReader` gives it, tags looked through: a key or value that is a
// string as its text, any other value as itself. The value of a key that was not asked for is null.
struct RootField {
    bool key_is_string = false;
    bool is_string = false;
    std::string_view key;  // the key's text, when it is a string
    std::string_view text; // the value's text, when it is a string
    Value value;           // the value, when it is not a string
};

// The root entries of a document, for a caller that needs the values of a few string keys of a root mapping
// (a status frontmatter): strings are seen where they stand in the text, so that most readings build no
// value at all. One object read after read keeps its storage.
class RootFieldReader {
  public:
    enum class Root { none, mapping, other };

    // Reads and checks `text` exactly as `parse` does (the same texts are accepted, with the same errors).
    // The value of each root entry whose key is a string among `keys` is read as `parse` gives it (tags
    // looked through); every other value is read and checked, but comes back null. The texts of the entries
    // point into `text` or into this object: they are valid until the next reading, while `text` lives.
    Status read(std::string_view text, std::span<const std::string_view> keys);

    // After a successful reading: an empty stream (`none`), a root mapping, or any other root (a tagged
    // mapping included).
    Root root() const { return m_root; }
    // The root mapping's entries in order; none for any other root.
    std::span<const RootField> entries() const { return m_entries; }

  private:
    Root m_root = Root::none;
    std::vector<RootField> m_entries;
    std::optional<Value> m_document; // the full reader's document, which the entries then point into
};

// The entry `key`: `value` of a root mapping as `RootFieldReader` gives it, its value kept or left null.
RootField root_field(const Value &key, const Value &value, bool keep_value);

// Reads and checks `text` exactly as `parse` does, and keeps with each scalar how it was written (see
// `Value::style`), for files whose rules depend on it. It always takes the full reader: slower than `parse`
// on the texts the subset reader takes.
Result<std::optional<Value>> parse_with_styles(std::string_view text);

namespace detail {
// The two readers behind `parse` and `parse_outline`: a one-pass reader of block mappings of one-line
// scalars, as status frontmatters are written (none for any other text), and the full reader on libyaml.
// Where the first gives a value, it is the value the second gives, cut to `depth` levels as `parse_outline`
// cuts it; whether it gives one does not depend on `depth`.
std::optional<Value> parse_subset(std::string_view text,
                                  std::size_t depth = std::numeric_limits<std::size_t>::max());
// The root entries of the texts that `parse_subset` takes, as `RootFieldReader::read` gives them, into
// `fields` (emptied first); false for exactly the texts that `parse_subset` declines.
bool parse_subset_fields(std::string_view text, std::span<const std::string_view> keys,
                         std::vector<RootField> &fields);
Result<std::optional<Value>> parse_full(std::string_view text);
// `value` with every collection below `depth` levels emptied, the root being level 1; a tag is no level of
// its own. What `parse_outline` keeps of the value that `parse` gives.
Value cut_to_depth(const Value &value, std::size_t depth);
} // namespace detail

// Writes one document in block style with a 2-space indent, without "---" or "...", ending with "\n". Strings
// (keys included) are written plain only where YAML 1.2 readers and YAML 1.1 readers alike read the plain
// form back as the same string; they are double-quoted where either would read another type (1.2: a number,
// a boolean, null; 1.1 besides: yes, on, 0b101, 1_000, 22:22, 2024-01-01, "<<", "=" and the like), or when
// they hold a line break. A string marked plain (made by `plain_string`, or read plain by
// `parse_with_styles`) is held to the YAML 1.2 rule alone. Null is written `null`, integers in decimal (those
// beyond 64 bits as written), empty collections `[]` and `{}`, tags as they are. Fails only on values libyaml
// cannot emit (text that is not UTF-8, for instance).
Result<std::string> emit(const Value &value);

// `text` as a string that `emit` writes plain wherever a YAML 1.2 reader reads that back as the same string,
// even where a YAML 1.1 reader would read another type: for a value whose plain form a file format fixes, as
// the date of a status file's `updated`.
Value plain_string(std::string text);

// The boolean that a plain scalar's text reads as in the core schema: the three spellings each of true and
// false ("true", "True", "TRUE" and the same of false); none for any other text.
std::optional<bool> bool_text(std::string_view text);

// The string as `emit` writes it as a mapping value: one line, quoted where needed, so that "key: " followed
// by it reads back as exactly `text`. Ill-formed UTF-8 is written with U+FFFD in its place.
std::string yaml_scalar_text(std::string_view text);

} // namespace vrw::yaml

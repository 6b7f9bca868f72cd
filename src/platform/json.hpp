#pragma once

// The JSON reader and writer. The value type is nlohmann-json's; this is the one header that names it, and it
// includes only the library's forward declarations. A .cpp that looks inside values includes
// <nlohmann/json.hpp>.

#include "platform/error.hpp"

#include <cstddef>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw::json {

using Value = nlohmann::json;

// Arrays and objects nested deeper than this are refused, so hostile input cannot exhaust the stack of the
// recursive writer or of code that walks a value.
inline constexpr std::size_t k_max_depth = 128;

// Reads exactly one JSON value, which only white space may follow. Refuses an object in which a key occurs
// twice, nesting deeper than `k_max_depth`, a leading byte order mark and ill-formed UTF-8. Integers stay
// integers (unsigned when not negative); a number with a fraction or an exponent, or an integer outside 64
// bits, is a floating-point number. The error is a plain description; callers attach their context message.
Result<Value> parse(std::string_view text);
// Reads and checks `text` exactly as `parse` does (the same texts are accepted, with the same errors), but
// keeps arrays and objects only down to `depth` levels: the outermost value is level 1, and an array or
// object at a deeper level comes back empty. For callers that look only at the top of a document.
Result<Value> parse_outline(std::string_view text, std::size_t depth);

// The kind of a JSON value.
enum class Kind : std::uint8_t { null, boolean, number, string, array, object };

// What a look at the top of a document needs: the outermost value's kind and, for an object, each member's
// key and kind, in ascending byte order of the keys (none for any other kind).
struct Kinds {
    Kind kind = Kind::null;
    std::vector<std::pair<std::string, Kind>> members;

    // The kind of the member `key`; none when there is no such member.
    std::optional<Kind> member(std::string_view key) const;
    bool operator==(const Kinds &) const = default;
};

// Reads and checks `text` exactly as `parse` does (the same texts are accepted, with the same errors), and
// gives the kinds of its outermost value and members, building no value.
Result<Kinds> parse_kinds(std::string_view text);
// The same kinds of a value already read.
Kinds kinds_of(const Value &value);

namespace detail {
// The two readers behind `parse`: a one-pass reader of texts without fractions, exponents or errors (none for
// any other text), keeping `depth` levels as `parse_outline` does, and the library's parser. Where the first
// gives a value, it is the value the second gives, cut to that depth.
std::optional<Value> parse_fast(std::string_view text, std::size_t depth = std::size_t(-1));
// The first reader's `parse_kinds`: none for the texts it declines.
std::optional<Kinds> parse_fast_kinds(std::string_view text);
Result<Value> parse_full(std::string_view text);
} // namespace detail

// Writes `value` compactly (no spaces, no line ends), object members in ascending byte order of their keys,
// non-ASCII characters as UTF-8. Ill-formed UTF-8 inside a string is written as U+FFFD.
std::string dump(const Value &value);

} // namespace vrw::json

#pragma once

// The YAML 1.2 core schema: how a plain scalar's text is typed, and the text forms of each type. Shared by
// the readers (which type what they read) and the writer (which quotes a string whose plain form reads as
// another type).

#include "platform/yaml.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace vrw::yaml::detail {

// The prefix of the core tags, as libyaml gives them after expanding the "!!" handle.
constexpr std::string_view k_core_prefix = "tag:yaml.org,2002:";

// Every null, boolean and number form starts with one of these; most words do not.
constexpr std::string_view k_typed_starts = "~nNtTfF+-.0123456789";

// A table of the bytes in `chars`, for membership tests that cost a load rather than a search.
struct ByteSet {
    std::array<bool, 256> members{};

    constexpr explicit ByteSet(std::string_view chars)
    {
        for (const char c : chars) {
            members[static_cast<unsigned char>(c)] = true;
        }
    }
    constexpr bool contains(char c) const { return members[static_cast<unsigned char>(c)]; }
};

// Whether a plain scalar starting with `c` may read as another type than a string.
inline bool is_typed_start(char c)
{
    static constexpr ByteSet k_set(k_typed_starts);
    return k_set.contains(c);
}

constexpr auto k_int64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

inline bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// "", "~" and the three spellings of null.
bool is_null_text(std::string_view text);

// The floating-point forms: numbers with a point or an exponent, and the spellings of infinity and NaN; none
// for any other text.
std::optional<double> float_text(std::string_view text);

// The integer forms: [-+]?[0-9]+, 0o[0-7]+ and 0x[0-9a-fA-F]+. Values beyond 64 bits come back as
// `Value::big_integer` of the text. None for any other text.
std::optional<Value> integer_text(std::string_view text);

// The parts of an integer form's text by which integers beyond 64 bits compare: the sign, the base and the
// digits without leading zeros (hexadecimal ones in either case).
struct IntegerDigits {
    bool negative = false;
    int base = 10;
    std::string_view digits;
};
IntegerDigits integer_digits(std::string_view text);

// The floating-point value nearest to an integer form's text, whatever its size.
double integer_text_as_double(std::string_view text);

// The type of a plain untagged scalar: null, boolean, integer, floating point, else string.
Value resolve_plain(std::string_view text);

// Whether a YAML 1.1 reader types the plain scalar `text` as something other than a string, by the implicit
// types of the YAML 1.1 type repository: null; the booleans y, yes, on, off and the like; integers in base 2,
// 8 (a leading 0), 10, 16 and 60 (1:30), with '_' separators; floats, in base 60 too; timestamps (2024-01-01,
// and dates with a time); the merge key "<<" and the value key "=". Where 1.1 readers take a form more
// broadly than the repository's patterns (digits and '_' after a float's point), the broader form counts.
bool is_yaml11_typed(std::string_view text);

} // namespace vrw::yaml::detail

/*
 * Recognises and converts the text of plain scalars. resolve_plain tries the YAML 1.2 core
 * schema's null, boolean, integer and float spellings in that order, and is_yaml11_typed only
 * matches the YAML 1.1 word, integer, float and timestamp forms without converting them. The 1.2
 * checks scan the text by hand and convert numbers with from_chars or with a strtod fixed to the
 * "C" locale. The 1.1 patterns are whole-text matches built on a small Cursor that moves forward
 * only when a piece matches. Integers beyond every 64-bit type are kept as their digits, and
 * integer_digits and integer_text_as_double split or approximate integer text of the forms
 * integer_text reads.
 */
#include "platform/yaml_scalars.hpp"

#include <locale.h>
#include <stdlib.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string>

namespace vrw::yaml::detail {

namespace {

// True for empty text, since no character can fail `pred`.
bool all_of(std::string_view text, bool (*pred)(char))
{
    for (const char c : text) {
        if (!pred(c)) {
            return false;
        }
    }
    return true;
}

bool is_octal_digit(char c)
{
    return c >= '0' && c <= '7';
}

bool is_hex_digit(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// strtod in the "C" locale, whatever locale the process runs in.
double parse_double(std::string_view text)
{
    // Created once, on the first call, and then reused; strtod_l with it reads '.' as the decimal
    // point even where the process locale uses ','.
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
    // The copy gives strtod_l the terminating NUL that a string_view need not have.
    const std::string copy(text);
    return ::strtod_l(copy.c_str(), nullptr, c_locale);
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool is_float_number_text(std::string_view text)
{
    std::size_t i = 0;
    const auto digits = [&] {
        const std::size_t start = i;
        while (i < text.size() && is_digit(text[i])) {
            ++i;
        }
        return i - start;
    };
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        ++i;
    }
    // A leading point needs digits after it, so "." and "-." fail; after leading digits the
    // fraction's digits are optional, so "1." and "1.e3" pass.
    if (i < text.size() && text[i] == '.') {
        ++i;
        if (digits() == 0) {
            return false;
        }
    } else {
        if (digits() == 0) {
            return false;
        }
        if (i < text.size() && text[i] == '.') {
            ++i;
            digits();
        }
    }
    // The exponent needs at least one digit: "1e" fails, "1e+5" passes.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
            ++i;
        }
        if (digits() == 0) {
            return false;
        }
    }
    return i == text.size();
}

// A cursor over a scalar's text for the YAML 1.1 patterns below, each a whole-text match.
class Cursor {
  public:
    explicit Cursor(std::string_view text) : m_text(text) {}

    bool at_end() const { return m_pos == m_text.size(); }
    char peek() const { return at_end() ? '\0' : m_text[m_pos]; }

    // Moves past `c` when it is next.
    bool take(char c)
    {
        if (at_end() || m_text[m_pos] != c) {
            return false;
        }
        ++m_pos;
        return true;
    }
    // Moves past the next character when it is one of `chars`.
    bool take_any(std::string_view chars)
    {
        if (at_end() || chars.find(m_text[m_pos]) == std::string_view::npos) {
            return false;
        }
        ++m_pos;
        return true;
    }
    // Moves past `word` when it comes next.
    bool take_word(std::string_view word)
    {
        if (m_text.substr(m_pos).starts_with(word)) {
            m_pos += word.size();
            return true;
        }
        return false;
    }
    // Moves past the run of characters for which `pred` holds; its length.
    std::size_t skip(bool (*pred)(char))
    {
        const std::size_t start = m_pos;
        while (!at_end() && pred(m_text[m_pos])) {
            ++m_pos;
        }
        return m_pos - start;
    }
    // Moves past at least `least` and at most `most` digits; false, not moving, for fewer.
    bool digits(std::size_t least, std::size_t most)
    {
        // Counts ahead without moving, so a run shorter than `least` leaves the cursor where it
        // was; with `most` 2, a run of three digits moves past only two.
        std::size_t n = 0;
        while (n < most && m_pos + n < m_text.size() && is_digit(m_text[m_pos + n])) {
            ++n;
        }
        if (n < least) {
            return false;
        }
        m_pos += n;
        return true;
    }

  private:
    std::string_view m_text;
    std::size_t m_pos = 0;
};

bool is_digit_or_underscore(char c)
{
    return is_digit(c) || c == '_';
}

// (:[0-5]?[0-9])+, the base-60 part of a 1.1 integer or float.
bool take_sexagesimal_parts(Cursor &in)
{
    // At least one part is needed, so text with no ':' here returns false.
    bool any = false;
    while (in.take(':')) {
        const char first = in.peek();
        const std::size_t digits = in.skip(is_digit);
        // Each part is one digit, or two with the first at most 5: "1:30" and "1:5" pass, "1:60"
        // and "1:" fail.
        if (digits == 0 || digits > 2 || (digits == 2 && first > '5')) {
            return false;
        }
        any = true;
    }
    return any;
}

// 1.1 integers: [-+]?(0b[01_]+ | 0x[0-9a-fA-F_]+ | 0[0-7_]+ | 0 | [1-9][0-9_]* |
// [1-9][0-9_]*(:[0-5]?[0-9])+).
bool is_yaml11_integer(std::string_view text)
{
    Cursor in(text);
    in.take_any("-+");
    // After a leading 0 the text is binary, hex or octal: "0" alone passes as an empty octal run,
    // "0b" and "0x" need a digit after them, and "09" fails at the 9.
    if (in.take('0')) {
        if (in.take('b')) {
            return in.skip([](char c) { return c == '0' || c == '1' || c == '_'; }) > 0 && in.at_end();
        }
        if (in.take('x')) {
            return in.skip([](char c) { return is_hex_digit(c) || c == '_'; }) > 0 && in.at_end();
        }
        in.skip([](char c) { return is_octal_digit(c) || c == '_'; });
        return in.at_end();
    }
    if (!in.take_any("123456789")) {
        return false;
    }
    in.skip(is_digit_or_underscore);
    // Base-60 parts such as "190:20:30" may follow the decimal digits; any other trailing
    // character fails.
    return in.at_end() || (take_sexagesimal_parts(in) && in.at_end());
}

// 1.1 floats: [-+]?([0-9][0-9_]*)?\.[0-9._]*([eE][-+][0-9]+)? (the repository's pattern allows further
// points, common readers '_'), [-+]?[0-9][0-9_]*(:[0-5]?[0-9])+\.[0-9_]*, [-+]?\.(inf|Inf|INF) and
// \.(nan|NaN|NAN).
bool is_yaml11_float(std::string_view text)
{
    // .nan takes no sign here, unlike .inf below.
    if (text == ".nan" || text == ".NaN" || text == ".NAN") {
        return true;
    }
    Cursor in(text);
    in.take_any("-+");
    if (is_digit(in.peek())) {
        in.skip(is_digit_or_underscore);
        // A ':' after the integer digits makes this a base-60 float, which must then have a point:
        // "1:30.5" passes, "1:30" does not.
        if (in.peek() == ':') {
            if (!take_sexagesimal_parts(in) || !in.take('.')) {
                return false;
            }
            in.skip(is_digit_or_underscore);
            return in.at_end();
        }
        if (!in.take('.')) {
            return false;
        }
    } else if (!in.take('.')) {
        return false;
    } else if (in.take_word("inf") || in.take_word("Inf") || in.take_word("INF")) {
        return in.at_end();
    }
    // The fraction may hold further points and underscores, or be empty, so "1." and even "."
    // alone pass.
    in.skip([](char c) { return is_digit(c) || c == '.' || c == '_'; });
    if (in.take_any("eE")) {
        // The 1.1 exponent needs an explicit sign: "1.0e+5" passes, "1.0e5" fails.
        return in.take_any("-+") && in.digits(1, std::string_view::npos) && in.at_end();
    }
    return in.at_end();
}

// 1.1 timestamps: [0-9]{4}-[0-9]{2}-[0-9]{2}, or [0-9]{4}-[0-9]{1,2}-[0-9]{1,2} followed by ([Tt]|[ \t]+),
// [0-9]{1,2}:[0-9]{2}:[0-9]{2}, an optional fraction \.[0-9]* and an optional zone
// [ \t]*(Z|[-+][0-9]{1,2}(:[0-9]{2})?).
bool is_yaml11_timestamp(std::string_view text)
{
    Cursor in(text);
    if (!in.digits(4, 4) || !in.take('-') || !in.digits(1, 2) || !in.take('-') || !in.digits(1, 2)) {
        return false;
    }
    if (in.at_end()) {
        // The date alone needs two-digit month and day: 2024-01-01.
        return text.size() == 10;
    }
    // Date and time are joined by one T or t, or by a run of spaces and tabs.
    if (!in.take_any("Tt") && in.skip([](char c) { return c == ' ' || c == '\t'; }) == 0) {
        return false;
    }
    if (!in.digits(1, 2) || !in.take(':') || !in.digits(2, 2) || !in.take(':') || !in.digits(2, 2)) {
        return false;
    }
    if (in.take('.')) {
        in.skip(is_digit);
    }
    in.skip([](char c) { return c == ' ' || c == '\t'; });
    if (in.take('Z')) {
        return in.at_end();
    }
    // A numeric zone is one or two hour digits with optional ":MM": "+5" and "+05:30" pass, "+05:"
    // fails.
    if (in.take_any("-+")) {
        if (!in.digits(1, 2)) {
            return false;
        }
        if (in.take(':') && !in.digits(2, 2)) {
            return false;
        }
    }
    return in.at_end();
}

} // namespace

bool is_null_text(std::string_view text)
{
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

std::optional<double> float_text(std::string_view text)
{
    std::string_view body = text;
    double sign = 1.0;
    if (!body.empty() && (body.front() == '-' || body.front() == '+')) {
        sign = body.front() == '-' ? -1.0 : 1.0;
        body.remove_prefix(1);
    }
    // The sign applies to .inf only; .nan is compared with the whole text, so a signed .nan is not
    // a float here.
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (text == ".nan" || text == ".NaN" || text == ".NAN") {
        return std::numeric_limits<double>::quiet_NaN();
    }
    // Example: "-1.5e3" fits the pattern, and strtod_l gives -1500.
    if (is_float_number_text(text)) {
        return parse_double(text);
    }
    return std::nullopt;
}

std::optional<Value> integer_text(std::string_view text)
{
    int base = 10;
    std::string_view digits = text;
    bool negative = false;
    // The 0o and 0x forms take no sign and need at least one digit after the prefix; "0o" alone
    // falls to the decimal branch and fails there.
    if (text.size() > 2 && text[0] == '0' && text[1] == 'o' && all_of(text.substr(2), is_octal_digit)) {
        base = 8;
        digits.remove_prefix(2);
    } else if (text.size() > 2 && text[0] == '0' && text[1] == 'x' && all_of(text.substr(2), is_hex_digit)) {
        base = 16;
        digits.remove_prefix(2);
    } else {
        if (!digits.empty() && (digits.front() == '-' || digits.front() == '+')) {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        if (digits.empty() || !all_of(digits, is_digit)) {
            return std::nullopt;
        }
    }
    std::uint64_t magnitude = 0;
    // When the digits exceed 64 bits, from_chars reports out of range, and the text goes to
    // big_integer below; for base 16 it also reads upper-case digits.
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec == std::errc{} && end == digits.data() + digits.size()) {
        // Every non-negative value becomes unsigned_integer, even one that fits int64.
        if (!negative) {
            return Value::unsigned_integer(magnitude);
        }
        // Magnitudes up to 2^63 fit: for "-9223372036854775808", 0 - magnitude wraps to 2^63 as
        // uint64, which converts to the least int64.
        if (magnitude <= k_int64_max + 1) {
            return Value::integer(static_cast<std::int64_t>(0 - magnitude));
        }
    }
    // Beyond every 64-bit type: the digits as they stand, so that the value is written back exactly.
    return Value::big_integer(std::string(text));
}

IntegerDigits integer_digits(std::string_view text)
{
    IntegerDigits parts;
    // Example: "-0042" gives negative and digits "42", "0x00ff" base 16 and "ff"; text of only
    // zeros leaves the digits empty.
    if (text.starts_with("0o") || text.starts_with("0x")) {
        parts.base = text[1] == 'o' ? 8 : 16;
        text.remove_prefix(2);
    } else if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        parts.negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t first = text.find_first_not_of('0');
    parts.digits = first == std::string_view::npos ? std::string_view() : text.substr(first);
    return parts;
}

double integer_text_as_double(std::string_view text)
{
    const IntegerDigits parts = integer_digits(text);
    // strtod has no 0o form, so octal is summed digit by digit: "0o17" gives 1*8+7 = 15.
    if (parts.base != 8) {
        return parse_double(text); // strtod reads the 0x form itself
    }
    double value = 0.0;
    for (const char c : parts.digits) {
        value = value * 8.0 + (c - '0');
    }
    return value;
}

Value resolve_plain(std::string_view text)
{
    // Text whose first character cannot begin a typed form is a string without the checks below;
    // empty text goes on and resolves to null.
    if (!text.empty() && !is_typed_start(text.front())) {
        return Value::string(std::string(text));
    }
    if (is_null_text(text)) {
        return Value();
    }
    if (const auto b = bool_text(text)) {
        return Value::boolean(*b);
    }
    // Integers are tried before floats, so "10" becomes an integer and "10.0" a float.
    if (auto i = integer_text(text)) {
        return std::move(*i);
    }
    if (const auto d = float_text(text)) {
        return Value::floating(*d);
    }
    return Value::string(std::string(text));
}

bool is_yaml11_typed(std::string_view text)
{
    // Every 1.1 form but the empty null starts with one of these.
    static constexpr ByteSet k_starts("~yYnNtTfFoO<=+-.0123456789");
    // The empty 1.1 null.
    if (text.empty()) {
        return true;
    }
    if (!k_starts.contains(text.front())) {
        return false;
    }
    // The 1.2 core schema's null and boolean spellings are 1.1's too; these are 1.1's own.
    static constexpr std::string_view k_words[] = {
        "y",  "Y",  "yes", "Yes", "YES", "n",   "N",   "no", "No",
        "NO", "on", "On",  "ON",  "off", "Off", "OFF", "<<", "=",
    };
    if (is_null_text(text) || bool_text(text) || std::ranges::find(k_words, text) != std::end(k_words)) {
        return true;
    }
    // Whatever the word list leaves passes only when it matches one of the whole-text number or
    // timestamp patterns above.
    return is_yaml11_integer(text) || is_yaml11_float(text) || is_yaml11_timestamp(text);
}

} // namespace vrw::yaml::detail

namespace vrw::yaml {

std::optional<bool> bool_text(std::string_view text)
{
    // Only these six spellings; 1.1's yes, no, on and off are not booleans here.
    if (text == "true" || text == "True" || text == "TRUE") {
        return true;
    }
    if (text == "false" || text == "False" || text == "FALSE") {
        return false;
    }
    return std::nullopt;
}

} // namespace vrw::yaml

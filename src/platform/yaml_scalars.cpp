#include "platform/yaml_scalars.hpp"

#include <locale.h>
#include <stdlib.h>

#include <charconv>
#include <string>

namespace vrw::yaml::detail {

namespace {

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
    static const locale_t c_locale = ::newlocale(LC_ALL_MASK, "C", nullptr);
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
    if (body == ".inf" || body == ".Inf" || body == ".INF") {
        return sign * std::numeric_limits<double>::infinity();
    }
    if (text == ".nan" || text == ".NaN" || text == ".NAN") {
        return std::numeric_limits<double>::quiet_NaN();
    }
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
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude, base);
    if (ec == std::errc{} && end == digits.data() + digits.size()) {
        if (!negative) {
            return Value::unsigned_integer(magnitude);
        }
        if (magnitude <= k_int64_max + 1) {
            return Value::integer(static_cast<std::int64_t>(0 - magnitude));
        }
    }
    if (base == 10) {
        return Value::floating(parse_double(text));
    }
    if (base == 16) {
        return Value::floating(parse_double(text)); // strtod reads the 0x form itself
    }
    double value = 0.0;
    for (const char c : digits) {
        value = value * 8.0 + (c - '0');
    }
    return Value::floating(value);
}

Value resolve_plain(std::string_view text)
{
    if (!text.empty() && !is_typed_start(text.front())) {
        return Value::string(std::string(text));
    }
    if (is_null_text(text)) {
        return Value();
    }
    if (const auto b = bool_text(text)) {
        return Value::boolean(*b);
    }
    if (auto i = integer_text(text)) {
        return std::move(*i);
    }
    if (const auto d = float_text(text)) {
        return Value::floating(*d);
    }
    return Value::string(std::string(text));
}

} // namespace vrw::yaml::detail

namespace vrw::yaml {

std::optional<bool> bool_text(std::string_view text)
{
    if (text == "true" || text == "True" || text == "TRUE") {
        return true;
    }
    if (text == "false" || text == "False" || text == "FALSE") {
        return false;
    }
    return std::nullopt;
}

} // namespace vrw::yaml

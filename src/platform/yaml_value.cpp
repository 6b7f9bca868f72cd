/*
 * Holds YAML nodes as one value type. Scalars keep their content in `m_bits` (a boolean, the 64
 * bits of an integer, or a double's bit pattern) or in `m_text` (a string, or an integer beyond 64
 * bits as written). Collections and tagged values point to a const `Payload` through a shared
 * pointer, so copies share it. Accessors give a fallback for the wrong kind rather than failing.
 * `operator==` and `hash_of` follow the same rules, so values that compare equal hash alike.
 */
#include "platform/yaml.hpp"
#include "platform/yaml_internal.hpp"
#include "platform/yaml_scalars.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <functional>
#include <variant>

namespace vrw::yaml {

// The heap part of a sequence, mapping or tagged value; `operator==` compares its variant member
// by member when the pointers differ.
struct Value::Payload {
    struct Tagged {
        std::string tag;
        Value inner;
        friend bool operator==(const Tagged &, const Tagged &) = default;
    };
    std::variant<Sequence, Mapping, Tagged> data;
};

namespace {

// Fallbacks that accessors return by reference for the wrong kind; their static lifetime keeps
// those references valid.
const std::string k_empty_string;
const Sequence k_empty_sequence;
const Mapping k_empty_mapping;
const Value k_null;

// Lowers ASCII letters only, without locale, which is enough for hexadecimal digits.
char ascii_lower(char c)
{
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether two integers beyond 64 bits, given as written, have the same sign, base and digits (see
// `Value::big_integer`).
bool same_big_integer(std::string_view a, std::string_view b)
{
    // Texts that differ only in leading zeros or in the case of hexadecimal letters compare equal;
    // a decimal and a hexadecimal text of the same number do not, since the bases differ.
    const detail::IntegerDigits x = detail::integer_digits(a);
    const detail::IntegerDigits y = detail::integer_digits(b);
    return x.negative == y.negative && x.base == y.base &&
           std::ranges::equal(x.digits, y.digits,
                              [](char c, char d) { return ascii_lower(c) == ascii_lower(d); });
}

} // namespace

Value Value::boolean(bool value)
{
    Value v;
    v.m_kind = Kind::boolean;
    v.m_bits = value ? 1 : 0;
    return v;
}

Value Value::integer(std::int64_t value)
{
    Value v;
    v.m_kind = Kind::integer;
    v.m_bits = static_cast<std::uint64_t>(value);
    return v;
}

// The flag tells values in (INT64_MAX, UINT64_MAX] from negative int64 values with the same bits:
// 2^64-1 and -1 both store all ones, but only the first sets `m_above_int64`.
Value Value::unsigned_integer(std::uint64_t value)
{
    Value v;
    v.m_kind = Kind::integer;
    v.m_bits = value;
    v.m_above_int64 = value > detail::k_int64_max;
    return v;
}

// The text is kept as given and typed only when compared, hashed or converted.
Value Value::big_integer(std::string text)
{
    Value v;
    v.m_kind = Kind::integer;
    v.m_big_integer = true;
    v.m_text = std::move(text);
    return v;
}

Value Value::floating(double value)
{
    Value v;
    v.m_kind = Kind::floating;
    v.m_bits = std::bit_cast<std::uint64_t>(value);
    return v;
}

Value Value::string(std::string value)
{
    Value v;
    v.m_kind = Kind::string;
    v.m_text = std::move(value);
    return v;
}

Value Value::sequence(Sequence items)
{
    Value v;
    v.m_kind = Kind::sequence;
    v.m_payload = std::make_shared<const Payload>(Payload{std::move(items)});
    return v;
}

Value Value::mapping(Mapping entries)
{
    Value v;
    v.m_kind = Kind::mapping;
    v.m_payload = std::make_shared<const Payload>(Payload{std::move(entries)});
    return v;
}

Value Value::tagged(std::string tag, Value inner)
{
    Value v;
    v.m_kind = Kind::tagged;
    v.m_payload = std::make_shared<const Payload>(Payload{Payload::Tagged{std::move(tag), std::move(inner)}});
    return v;
}

bool Value::as_bool() const
{
    return m_kind == Kind::boolean && m_bits != 0;
}

// A value above INT64_MAX is positive even though its bits cast to a negative int64, hence the
// flag test.
bool Value::is_negative_integer() const
{
    if (m_kind != Kind::integer) {
        return false;
    }
    if (m_big_integer) {
        return detail::integer_digits(m_text).negative;
    }
    return !m_above_int64 && static_cast<std::int64_t>(m_bits) < 0;
}

// Gives none for negative and big integers; every other integer up to UINT64_MAX passes.
std::optional<std::uint64_t> Value::as_uint64() const
{
    if (m_kind != Kind::integer || m_big_integer || is_negative_integer()) {
        return std::nullopt;
    }
    return m_bits;
}

// Values above INT64_MAX would wrap when cast, so they give none, as big integers do.
std::optional<std::int64_t> Value::as_int64() const
{
    if (m_kind != Kind::integer || m_above_int64 || m_big_integer) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(m_bits);
}

// Non-numeric kinds give 0.0; big integers give the nearest double to their text.
double Value::as_double() const
{
    if (m_kind == Kind::floating) {
        return std::bit_cast<double>(m_bits);
    }
    if (m_kind == Kind::integer && m_big_integer) {
        return detail::integer_text_as_double(m_text);
    }
    if (m_kind == Kind::integer) {
        return m_above_int64 ? static_cast<double>(m_bits)
                             : static_cast<double>(static_cast<std::int64_t>(m_bits));
    }
    return 0.0;
}

const std::string &Value::as_string() const
{
    return m_kind == Kind::string ? m_text : k_empty_string;
}

const Sequence &Value::as_sequence() const
{
    return m_kind == Kind::sequence ? std::get<Sequence>(m_payload->data) : k_empty_sequence;
}

const Mapping &Value::as_mapping() const
{
    return m_kind == Kind::mapping ? std::get<Mapping>(m_payload->data) : k_empty_mapping;
}

const std::string &Value::tag() const
{
    return m_kind == Kind::tagged ? std::get<Payload::Tagged>(m_payload->data).tag : k_empty_string;
}

const Value &Value::tagged_value() const
{
    return m_kind == Kind::tagged ? std::get<Payload::Tagged>(m_payload->data).inner : k_null;
}

// Follows nested tags down to the first untagged value; a plain value returns itself.
const Value &Value::untagged() const
{
    const Value *value = this;
    while (value->m_kind == Kind::tagged) {
        value = &value->tagged_value();
    }
    return *value;
}

bool Value::operator==(const Value &other) const
{
    if (m_kind != other.m_kind) {
        return false;
    }
    switch (m_kind) {
    case Kind::null:
        return true;
    case Kind::boolean:
        return m_bits == other.m_bits;
    case Kind::integer:
        if (m_big_integer || other.m_big_integer) {
            return m_big_integer && other.m_big_integer && same_big_integer(m_text, other.m_text);
        }
        // Both the bits and the flag must match, so -1 and 2^64-1 stay unequal.
        return m_bits == other.m_bits && m_above_int64 == other.m_above_int64;
    case Kind::floating: {
        const double a = as_double();
        const double b = other.as_double();
        // Unlike plain `==`, NaN equals NaN here; 0.0 and -0.0 are equal through `==`.
        return a == b || (std::isnan(a) && std::isnan(b));
    }
    case Kind::string:
        return m_text == other.m_text;
    case Kind::sequence:
    case Kind::mapping:
    case Kind::tagged:
        // Aliases share their node, so a shared payload is equal without a walk.
        return m_payload == other.m_payload || m_payload->data == other.m_payload->data;
    }
    // Reached only with a kind outside the enumerators handled above.
    return false;
}

Value plain_string(std::string text)
{
    // A string value marked as written plain, with no source text.
    return detail::written_as(Value::string(std::move(text)), ScalarStyle::plain, {});
}

namespace detail {

Value written_as(Value scalar, ScalarStyle style, std::string text)
{
    scalar.m_style = style;
    // For strings and big integers `m_text` is the value itself, so it is left alone; other
    // scalars take `text` as their written form.
    if (scalar.m_kind != Value::Kind::string && !scalar.m_big_integer) {
        scalar.m_text = std::move(text);
    }
    return scalar;
}

std::size_t hash_of(const Value &value)
{
    // Mixes `h` into `seed` so that order matters: the sequences [a, b] and [b, a] hash
    // differently.
    const auto combine = [](std::size_t seed, std::size_t h) {
        return seed ^ (h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2));
    };
    std::size_t seed = static_cast<std::size_t>(value.kind());
    switch (value.kind()) {
    case Value::Kind::null:
        break;
    case Value::Kind::boolean:
        seed = combine(seed, value.as_bool() ? 1 : 0);
        break;
    case Value::Kind::integer:
        if (value.is_big_integer()) {
            // What `same_big_integer` compares: the sign, the base and the digits, in one case.
            const IntegerDigits parts = integer_digits(value.source_text());
            seed = combine(combine(seed, parts.negative ? 1 : 0), static_cast<std::size_t>(parts.base));
            for (const char c : parts.digits) {
                seed = combine(seed, static_cast<unsigned char>(ascii_lower(c)));
            }
        } else {
            // An integer above INT64_MAX has no int64 form but always has a uint64 form, since it
            // is not negative. Equal values share their bits and so their hash.
            seed = combine(seed, value.as_int64() ? static_cast<std::size_t>(*value.as_int64())
                                                  : static_cast<std::size_t>(*value.as_uint64()));
        }
        break;
    case Value::Kind::floating: {
        const double d = value.as_double();
        // NaN equals NaN and 0.0 equals -0.0, so both hash alike.
        seed = combine(seed, std::isnan(d) ? 1 : std::hash<double>{}(d == 0.0 ? 0.0 : d));
        break;
    }
    case Value::Kind::string:
        seed = combine(seed, std::hash<std::string>{}(value.as_string()));
        break;
    case Value::Kind::sequence:
        for (const Value &item : value.as_sequence()) {
            seed = combine(seed, hash_of(item));
        }
        break;
    case Value::Kind::mapping:
        // Entries are mixed in their stored order, key before value.
        for (const auto &[key, item] : value.as_mapping()) {
            seed = combine(combine(seed, hash_of(key)), hash_of(item));
        }
        break;
    case Value::Kind::tagged:
        seed = combine(combine(seed, std::hash<std::string>{}(value.tag())), hash_of(value.tagged_value()));
        break;
    }
    return seed;
}

} // namespace detail

} // namespace vrw::yaml

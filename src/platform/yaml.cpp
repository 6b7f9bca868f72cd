// Reading: the subset reader first, the full reader for every text it declines (see detail:: in yaml.hpp).

#include "platform/yaml.hpp"

#include "platform/yaml_internal.hpp"

#include <algorithm>
#include <limits>

namespace vrw::yaml {

namespace {

// `value` with every collection deeper than `depth` levels emptied; `level` is the level of `value` itself if
// it is a collection. A tag is no level of its own.
Value outline(const Value &value, std::size_t level, std::size_t depth)
{
    switch (value.kind()) {
    case Value::Kind::tagged:
        return Value::tagged(value.tag(), outline(value.tagged_value(), level, depth));
    case Value::Kind::sequence: {
        Sequence items;
        if (level <= depth) {
            items.reserve(value.as_sequence().size());
            for (const Value &item : value.as_sequence()) {
                items.push_back(outline(item, level + 1, depth));
            }
        }
        return Value::sequence(std::move(items));
    }
    case Value::Kind::mapping: {
        Mapping entries;
        if (level <= depth) {
            entries.reserve(value.as_mapping().size());
            for (const auto &[key, item] : value.as_mapping()) {
                entries.emplace_back(outline(key, level + 1, depth), outline(item, level + 1, depth));
            }
        }
        return Value::mapping(std::move(entries));
    }
    default:
        return value;
    }
}

// `value` with the value of every root entry whose key, tags looked through, is not a string among `keys`
// replaced by null.
Value keys_only(const Value &value, std::span<const std::string_view> keys)
{
    if (!value.is_mapping()) {
        return value;
    }
    Mapping entries;
    entries.reserve(value.as_mapping().size());
    for (const auto &[key, item] : value.as_mapping()) {
        const Value &untagged = key.untagged();
        const bool kept =
            untagged.is_string() && std::find(keys.begin(), keys.end(), untagged.as_string()) != keys.end();
        entries.emplace_back(key, kept ? item : Value());
    }
    return Value::mapping(std::move(entries));
}

} // namespace

Result<std::optional<Value>> parse_keys(std::string_view text, std::span<const std::string_view> keys)
{
    if (auto simple = detail::parse_simple_keys(text, keys)) {
        return std::optional<Value>(std::move(*simple));
    }
    auto full = detail::parse_full(text);
    if (!full || !*full) {
        return full;
    }
    return std::optional<Value>(keys_only(**full, keys));
}

Result<std::optional<Value>> parse(std::string_view text)
{
    return parse_outline(text, std::numeric_limits<std::size_t>::max());
}

Result<std::optional<Value>> parse_outline(std::string_view text, std::size_t depth)
{
    if (auto simple = detail::parse_simple(text, depth)) {
        return std::optional<Value>(std::move(*simple));
    }
    auto full = detail::parse_full(text);
    // The full reader refuses deeper nesting, so such a depth keeps the whole tree.
    if (!full || !*full || depth >= detail::k_max_depth) {
        return full;
    }
    return std::optional<Value>(outline(**full, 1, depth));
}

} // namespace vrw::yaml

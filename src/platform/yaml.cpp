// Reading: the subset reader first, the full reader for every text it declines (see detail:: in yaml.hpp).

#include "platform/yaml.hpp"

#include "platform/yaml_internal.hpp"

#include <algorithm>
#include <limits>

namespace vrw::yaml {

namespace {

// `detail::cut_to_depth` of `value` at `level`: the level of `value` itself if it is a collection.
Value cut_at(const Value &value, std::size_t level, std::size_t depth)
{
    // Levels count collections from the root at 1. A tag passes its level through unchanged, so a
    // tagged mapping still counts as a single level.
    switch (value.kind()) {
    case Value::Kind::tagged:
        return Value::tagged(value.tag(), cut_at(value.tagged_value(), level, depth));
    case Value::Kind::sequence: {
        Sequence items;
        // A collection past `depth` keeps its kind but comes back empty. Keys and values sit one
        // level down: with depth 1, the root mapping {a: [1]} keeps key a, but its value becomes
        // [].
        if (level <= depth) {
            items.reserve(value.as_sequence().size());
            for (const Value &item : value.as_sequence()) {
                items.push_back(cut_at(item, level + 1, depth));
            }
        }
        return Value::sequence(std::move(items));
    }
    case Value::Kind::mapping: {
        Mapping entries;
        if (level <= depth) {
            entries.reserve(value.as_mapping().size());
            for (const auto &[key, item] : value.as_mapping()) {
                entries.emplace_back(cut_at(key, level + 1, depth), cut_at(item, level + 1, depth));
            }
        }
        return Value::mapping(std::move(entries));
    }
    default:
        // Scalars come back unchanged at any level.
        return value;
    }
}

} // namespace

Value detail::cut_to_depth(const Value &value, std::size_t depth)
{
    return cut_at(value, 1, depth);
}

RootField root_field(const Value &key, const Value &value, bool keep_value)
{
    RootField field;
    const Value &name = key.untagged();
    field.key_is_string = name.is_string();
    if (field.key_is_string) {
        field.key = name.as_string();
    }
    if (keep_value) {
        const Value &untagged = value.untagged();
        field.is_string = untagged.is_string();
        if (field.is_string) {
            field.text = untagged.as_string();
        } else {
            field.value = untagged;
        }
    }
    return field;
}

Status RootFieldReader::read(std::string_view text, std::span<const std::string_view> keys)
{
    // Dropped first, because the entries of the last reading may point into it.
    m_document.reset();
    if (detail::parse_subset_fields(text, keys, m_entries)) {
        m_root = Root::mapping;
        return {};
    }
    // The subset reader declined this text, so any entries it left are cleared before the full
    // reader fills them again.
    m_entries.clear();
    auto full = detail::parse_full(text);
    VRW_TRY(full);
    m_document = std::move(*full);
    if (!m_document) {
        m_root = Root::none;
        return {};
    }
    if (!m_document->is_mapping()) {
        m_root = Root::other;
        return {};
    }
    m_root = Root::mapping;
    m_entries.reserve(m_document->as_mapping().size());
    for (const auto &[key, value] : m_document->as_mapping()) {
        const Value &name = key.untagged();
        // Only string keys listed in `keys` keep their values. Every other value has still been
        // read and checked by the full reader, but `root_field` leaves it null.
        const bool kept =
            name.is_string() && std::find(keys.begin(), keys.end(), name.as_string()) != keys.end();
        m_entries.push_back(root_field(key, value, kept));
    }
    return {};
}

Result<std::optional<Value>> parse(std::string_view text)
{
    return parse_outline(text, std::numeric_limits<std::size_t>::max());
}

Result<std::optional<Value>> parse_outline(std::string_view text, std::size_t depth)
{
    // The subset reader's value is already cut to `depth`, so it is returned without
    // `cut_to_depth`.
    if (auto subset = detail::parse_subset(text, depth)) {
        return std::optional<Value>(std::move(*subset));
    }
    auto full = detail::parse_full(text);
    // The full reader refuses deeper nesting, so such a depth keeps the whole tree.
    if (!full || !*full || depth >= detail::k_max_depth) {
        return full;
    }
    return std::optional<Value>(detail::cut_to_depth(**full, depth));
}

} // namespace vrw::yaml

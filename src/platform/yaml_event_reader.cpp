// The full reader: libyaml's event parser, composed into the value tree with the core schema's typing, and
// with the limits that keep hostile input (deep nesting, alias bombs) from exhausting time or memory.

#include "platform/yaml.hpp"
#include "platform/yaml_internal.hpp"
#include "platform/yaml_scalars.hpp"

#include <yaml.h>

#include <algorithm>
#include <unordered_map>

namespace vrw::yaml::detail {

namespace {

enum class KeepStyles { no, yes };

// Flow collections ("[", "{") nest less deep: libyaml's scanner spends time in proportion to the open flow
// levels on every token it reads, so deep flow nesting makes a large document take minutes.
constexpr std::size_t k_max_flow_depth = 64;
// Aliases share their node, but whoever walks the tree visits it once per alias: this bounds the nodes that
// aliases add, so an "alias bomb" fails here instead of exhausting time or memory later.
constexpr std::uint64_t k_max_alias_nodes = 100'000;
// Aliases multiply bytes too: one long scalar aliased often stays within the node budget but expands to
// gigabytes in memory and in whatever is written from it. The scalar text that aliases add may be at most
// this many times the input's size, and this floor in any case.
constexpr std::uint64_t k_alias_bytes_per_input_byte = 16;
constexpr std::uint64_t k_min_alias_bytes = 4'000'000;

std::string position(const yaml_mark_t &mark)
{
    return " at line " + std::to_string(mark.line + 1) + ", column " + std::to_string(mark.column + 1);
}

// Owns one parser event.
struct Event {
    yaml_event_t raw{};
    bool live = false;

    Event() = default;
    Event(const Event &) = delete;
    Event &operator=(const Event &) = delete;
    ~Event() { reset(); }
    void reset()
    {
        if (live) {
            yaml_event_delete(&raw);
            live = false;
        }
    }
    yaml_event_type_t type() const { return raw.type; }
};

std::string text_of(const yaml_char_t *text)
{
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char *>(text));
}

class Composer {
  public:
    // With `KeepStyles::yes`, each scalar keeps how it was written (see `Value::style`).
    Composer(std::string_view text, KeepStyles styles)
        : m_max_alias_bytes(std::max(k_min_alias_bytes, k_alias_bytes_per_input_byte * text.size())),
          m_keep_styles(styles == KeepStyles::yes)
    {
        yaml_parser_initialize(&m_parser);
        yaml_parser_set_input_string(&m_parser, reinterpret_cast<const unsigned char *>(text.data()),
                                     text.size());
    }
    ~Composer() { yaml_parser_delete(&m_parser); }
    Composer(const Composer &) = delete;
    Composer &operator=(const Composer &) = delete;

    Result<std::optional<Value>> run()
    {
        Event event;
        VRW_TRY(next(event)); // stream start
        VRW_TRY(next(event));
        if (event.type() == YAML_STREAM_END_EVENT) {
            return std::nullopt;
        }
        VRW_TRY(next(event)); // the root node's first event
        auto root = compose(event, 1);
        VRW_TRY(root);
        VRW_TRY(next(event)); // document end
        VRW_TRY(next(event));
        if (event.type() == YAML_DOCUMENT_START_EVENT) {
            return fail("more than one document in the stream" + position(event.raw.start_mark));
        }
        return std::optional<Value>(std::move(root->value));
    }

  private:
    struct Node {
        Value value;
        std::uint64_t count = 1; // nodes in the tree, aliases counted as what they expand to
        std::uint64_t bytes = 0; // bytes of scalar text in the tree, aliases counted as what they expand to
        std::size_t height = 1;  // levels in the tree, a scalar being one
    };

    Status next(Event &event)
    {
        event.reset();
        if (yaml_parser_parse(&m_parser, &event.raw) == 0) {
            std::string message = m_parser.problem != nullptr ? m_parser.problem : "invalid YAML";
            if (m_parser.error == YAML_READER_ERROR) {
                message += " at byte " + std::to_string(m_parser.problem_offset);
            } else {
                message += position(m_parser.problem_mark);
            }
            if (m_parser.context != nullptr) {
                message += std::string(" (") + m_parser.context + ")";
            }
            return fail(std::move(message));
        }
        event.live = true;
        return {};
    }

    // Composes the node that begins with `event`, consuming its events up to its last one.
    Result<Node> compose(Event &event, std::size_t depth)
    {
        if (depth > k_max_depth) {
            return fail("nesting deeper than " + std::to_string(k_max_depth) + " levels" +
                        position(event.raw.start_mark));
        }
        switch (event.type()) {
        case YAML_ALIAS_EVENT:
            return compose_alias(event, depth);
        case YAML_SCALAR_EVENT: {
            auto node = compose_scalar(event.raw);
            if (node) {
                node->bytes = event.raw.data.scalar.length;
                if (m_keep_styles) {
                    node->value = with_style(std::move(node->value), event.raw);
                }
            }
            return remember(text_of(event.raw.data.scalar.anchor), std::move(node));
        }
        case YAML_SEQUENCE_START_EVENT: {
            std::string anchor = text_of(event.raw.data.sequence_start.anchor);
            return remember(std::move(anchor), compose_sequence(event, depth));
        }
        case YAML_MAPPING_START_EVENT: {
            std::string anchor = text_of(event.raw.data.mapping_start.anchor);
            return remember(std::move(anchor), compose_mapping(event, depth));
        }
        default:
            return fail("unexpected YAML event" + position(event.raw.start_mark));
        }
    }

    Result<Node> remember(std::string anchor, Result<Node> node)
    {
        if (node && !anchor.empty()) {
            m_anchors.insert_or_assign(std::move(anchor), *node);
        }
        return node;
    }

    Result<Node> compose_alias(const Event &event, std::size_t depth)
    {
        const std::string anchor = text_of(event.raw.data.alias.anchor);
        const auto found = m_anchors.find(anchor);
        if (found == m_anchors.end()) {
            return fail("unknown alias *" + anchor + position(event.raw.start_mark));
        }
        const Node &node = found->second;
        m_alias_nodes += node.count;
        if (m_alias_nodes > k_max_alias_nodes) {
            return fail("aliases expand to more than " + std::to_string(k_max_alias_nodes) + " nodes" +
                        position(event.raw.start_mark));
        }
        m_alias_bytes += node.bytes;
        if (m_alias_bytes > m_max_alias_bytes) {
            return fail("aliases expand to more than " + std::to_string(m_max_alias_bytes) + " bytes" +
                        position(event.raw.start_mark));
        }
        if (depth + node.height - 1 > k_max_depth) {
            return fail("nesting deeper than " + std::to_string(k_max_depth) + " levels" +
                        position(event.raw.start_mark));
        }
        return node;
    }

    static Result<Node> compose_scalar(const yaml_event_t &event)
    {
        const auto &scalar = event.data.scalar;
        std::string text(reinterpret_cast<const char *>(scalar.value), scalar.length);
        const bool plain = scalar.style == YAML_PLAIN_SCALAR_STYLE;
        const std::string tag = text_of(scalar.tag);
        const auto untagged = [&] { return plain ? resolve_plain(text) : Value::string(text); };
        if (tag.empty()) {
            return Node{untagged()};
        }
        if (tag == "!") { // the non-specific tag: a string whatever its form
            return Node{Value::string(std::move(text))};
        }
        if (!tag.starts_with(k_core_prefix)) {
            return Node{Value::tagged(tag, untagged())};
        }
        const std::string_view name = std::string_view(tag).substr(k_core_prefix.size());
        const auto mismatch = [&]() -> Result<Node> {
            return fail("scalar does not fit its tag !!" + std::string(name) + position(event.start_mark));
        };
        if (name == "str") {
            return Node{Value::string(std::move(text))};
        }
        if (name == "null") {
            return is_null_text(text) ? Result<Node>(Node{Value()}) : mismatch();
        }
        if (name == "bool") {
            const auto b = bool_text(text);
            return b ? Result<Node>(Node{Value::boolean(*b)}) : mismatch();
        }
        if (name == "int") {
            auto i = integer_text(text);
            return i && i->kind() == Value::Kind::integer ? Result<Node>(Node{std::move(*i)}) : mismatch();
        }
        if (name == "float") {
            const auto d = float_text(text);
            return d ? Result<Node>(Node{Value::floating(*d)}) : mismatch();
        }
        if (name == "seq" || name == "map") {
            return mismatch();
        }
        return Node{Value::tagged(tag, untagged())};
    }

    // Checks a collection's tag: none, "!" and its own core tag give the bare collection; another core tag is
    // an error; any other tag is kept. Returns the tag to keep, empty for none.
    static Result<std::string> collection_tag(const yaml_char_t *raw_tag, std::string_view own,
                                              const yaml_mark_t &mark)
    {
        std::string tag = text_of(raw_tag);
        if (tag.empty() || tag == "!") {
            return std::string();
        }
        if (tag.starts_with(k_core_prefix)) {
            const std::string_view name = std::string_view(tag).substr(k_core_prefix.size());
            if (name == own) {
                return std::string();
            }
            if (name == "str" || name == "int" || name == "float" || name == "bool" || name == "null" ||
                name == "seq" || name == "map") {
                return fail("collection does not fit its tag !!" + std::string(name) + position(mark));
            }
        }
        return tag;
    }

    // `value`, which the scalar `event` gave (with at most its one tag around it), marked with how the scalar
    // was written.
    static Value with_style(Value value, const yaml_event_t &event)
    {
        if (value.kind() == Value::Kind::tagged) {
            return Value::tagged(value.tag(), with_style(value.tagged_value(), event));
        }
        const auto &scalar = event.data.scalar;
        return written_as(std::move(value), style_of(scalar.style),
                          std::string(reinterpret_cast<const char *>(scalar.value), scalar.length));
    }

    static ScalarStyle style_of(yaml_scalar_style_t style)
    {
        switch (style) {
        case YAML_PLAIN_SCALAR_STYLE:
            return ScalarStyle::plain;
        case YAML_SINGLE_QUOTED_SCALAR_STYLE:
            return ScalarStyle::single_quoted;
        case YAML_DOUBLE_QUOTED_SCALAR_STYLE:
            return ScalarStyle::double_quoted;
        case YAML_LITERAL_SCALAR_STYLE:
            return ScalarStyle::literal;
        case YAML_FOLDED_SCALAR_STYLE:
            return ScalarStyle::folded;
        default:
            return ScalarStyle::unknown;
        }
    }

    static Node wrap(std::string tag, Node node)
    {
        if (!tag.empty()) {
            node.value = Value::tagged(std::move(tag), std::move(node.value));
        }
        return node;
    }

    Result<Node> compose_sequence(Event &start, std::size_t depth)
    {
        auto tag = collection_tag(start.raw.data.sequence_start.tag, "seq", start.raw.start_mark);
        VRW_TRY(tag);
        FlowLevel flow(m_flow_depth, start.raw.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE);
        if (m_flow_depth > k_max_flow_depth) {
            return flow_too_deep(start.raw.start_mark);
        }
        Node result;
        Sequence items;
        Event event;
        for (;;) {
            VRW_TRY(next(event));
            if (event.type() == YAML_SEQUENCE_END_EVENT) {
                break;
            }
            auto item = compose(event, depth + 1);
            VRW_TRY(item);
            add_child(result, *item);
            items.push_back(std::move(item->value));
        }
        result.value = Value::sequence(std::move(items));
        return wrap(std::move(*tag), std::move(result));
    }

    Result<Node> compose_mapping(Event &start, std::size_t depth)
    {
        auto tag = collection_tag(start.raw.data.mapping_start.tag, "map", start.raw.start_mark);
        VRW_TRY(tag);
        FlowLevel flow(m_flow_depth, start.raw.data.mapping_start.style == YAML_FLOW_MAPPING_STYLE);
        if (m_flow_depth > k_max_flow_depth) {
            return flow_too_deep(start.raw.start_mark);
        }
        Node result;
        Mapping entries;
        // Key hash -> entry index, so that each key is compared only with earlier keys of the same hash.
        std::unordered_multimap<std::size_t, std::size_t> seen;
        Event event;
        for (;;) {
            VRW_TRY(next(event));
            if (event.type() == YAML_MAPPING_END_EVENT) {
                break;
            }
            const yaml_mark_t key_mark = event.raw.start_mark;
            auto key = compose(event, depth + 1);
            VRW_TRY(key);
            const std::size_t hash = hash_of(key->value);
            const auto [first, last] = seen.equal_range(hash);
            for (auto it = first; it != last; ++it) {
                if (entries[it->second].first == key->value) {
                    return fail("repeated mapping key" + position(key_mark));
                }
            }
            VRW_TRY(next(event));
            auto item = compose(event, depth + 1);
            VRW_TRY(item);
            add_child(result, *key);
            add_child(result, *item);
            seen.emplace(hash, entries.size());
            entries.emplace_back(std::move(key->value), std::move(item->value));
        }
        result.value = Value::mapping(std::move(entries));
        return wrap(std::move(*tag), std::move(result));
    }

    // Counts one open flow collection for as long as it lives.
    struct FlowLevel {
        std::size_t &depth;
        bool flow;
        FlowLevel(std::size_t &d, bool is_flow) : depth(d), flow(is_flow) { depth += flow ? 1 : 0; }
        ~FlowLevel() { depth -= flow ? 1 : 0; }
        FlowLevel(const FlowLevel &) = delete;
        FlowLevel &operator=(const FlowLevel &) = delete;
    };

    static std::unexpected<Error> flow_too_deep(const yaml_mark_t &mark)
    {
        return fail("flow collection nesting deeper than " + std::to_string(k_max_flow_depth) + " levels" +
                    position(mark));
    }

    static void add_child(Node &parent, const Node &child)
    {
        parent.count += child.count;
        parent.bytes += child.bytes;
        parent.height = std::max(parent.height, child.height + 1);
    }

    yaml_parser_t m_parser{};
    std::unordered_map<std::string, Node> m_anchors;
    std::uint64_t m_alias_nodes = 0;
    std::uint64_t m_alias_bytes = 0;
    std::uint64_t m_max_alias_bytes;
    std::size_t m_flow_depth = 0;
    bool m_keep_styles;
};

} // namespace

Result<std::optional<Value>> parse_full(std::string_view text)
{
    return Composer(text, KeepStyles::no).run();
}

} // namespace vrw::yaml::detail

namespace vrw::yaml {

Result<std::optional<Value>> parse_with_styles(std::string_view text)
{
    return detail::Composer(text, detail::KeepStyles::yes).run();
}

} // namespace vrw::yaml

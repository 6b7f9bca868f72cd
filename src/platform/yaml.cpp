#include "platform/yaml.hpp"

#include "platform/unicode.hpp"

#include <locale.h>
#include <stdlib.h>
#include <yaml.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <deque>
#include <functional>
#include <limits>
#include <unordered_map>
#include <variant>

namespace vrw::yaml {

// ---------------------------------------------------------------------------------------------------------------
// Value

struct Value::Payload {
    struct Tagged {
        std::string tag;
        Value inner;
        friend bool operator==(const Tagged &, const Tagged &) = default;
    };
    std::variant<Sequence, Mapping, Tagged> data;
};

namespace {

const std::string k_empty_string;
const Sequence k_empty_sequence;
const Mapping k_empty_mapping;
const Value k_null;

constexpr auto k_int64_max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());

} // namespace

Value::Value() = default;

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

Value Value::unsigned_integer(std::uint64_t value)
{
    Value v;
    v.m_kind = Kind::integer;
    v.m_bits = value;
    v.m_above_int64 = value > k_int64_max;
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

bool Value::is_negative_integer() const
{
    return m_kind == Kind::integer && !m_above_int64 && static_cast<std::int64_t>(m_bits) < 0;
}

std::optional<std::uint64_t> Value::as_uint64() const
{
    if (m_kind != Kind::integer || is_negative_integer()) {
        return std::nullopt;
    }
    return m_bits;
}

std::optional<std::int64_t> Value::as_int64() const
{
    if (m_kind != Kind::integer || m_above_int64) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(m_bits);
}

double Value::as_double() const
{
    if (m_kind == Kind::floating) {
        return std::bit_cast<double>(m_bits);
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
    case Kind::integer:
        return m_bits == other.m_bits && m_above_int64 == other.m_above_int64;
    case Kind::floating: {
        const double a = as_double();
        const double b = other.as_double();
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
    return false;
}

namespace {

// A hash consistent with Value's equality, for finding repeated mapping keys without comparing every pair.
std::size_t hash_of(const Value &value)
{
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
        seed = combine(seed, value.as_int64() ? static_cast<std::size_t>(*value.as_int64())
                                              : static_cast<std::size_t>(*value.as_uint64()));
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

// ---------------------------------------------------------------------------------------------------------------
// The YAML 1.2 core schema for plain scalars

constexpr std::string_view k_core_prefix = "tag:yaml.org,2002:";

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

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

bool is_null_text(std::string_view text)
{
    return text.empty() || text == "~" || text == "null" || text == "Null" || text == "NULL";
}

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

// The integer forms: [-+]?[0-9]+, 0o[0-7]+ and 0x[0-9a-fA-F]+. Values beyond 64 bits come back as floating
// point.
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

// Every null, boolean and number form starts with one of these; most words do not.
constexpr std::string_view k_typed_starts = "~nNtTfF+-.0123456789";

// The type of a plain untagged scalar: null, boolean, integer, floating point, else string.
Value resolve_plain(std::string_view text)
{
    if (!text.empty() && k_typed_starts.find(text.front()) == std::string_view::npos) {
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

// ---------------------------------------------------------------------------------------------------------------
// Reader

// Deeper nesting is refused: the tree and everything that walks it recurse once per level.
constexpr std::size_t k_max_depth = 512;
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
    explicit Composer(std::string_view text)
        : m_max_alias_bytes(std::max(k_min_alias_bytes, k_alias_bytes_per_input_byte * text.size()))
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
        if (auto ok = next(event); !ok) { // stream start
            return fail(std::move(ok.error()));
        }
        if (auto ok = next(event); !ok) {
            return fail(std::move(ok.error()));
        }
        if (event.type() == YAML_STREAM_END_EVENT) {
            return std::nullopt;
        }
        if (auto ok = next(event); !ok) { // the root node's first event
            return fail(std::move(ok.error()));
        }
        auto root = compose(event, 1);
        if (!root) {
            return fail(std::move(root.error()));
        }
        if (auto ok = next(event); !ok) { // document end
            return fail(std::move(ok.error()));
        }
        if (auto ok = next(event); !ok) {
            return fail(std::move(ok.error()));
        }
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
        if (!tag) {
            return fail(std::move(tag.error()));
        }
        FlowLevel flow(m_flow_depth, start.raw.data.sequence_start.style == YAML_FLOW_SEQUENCE_STYLE);
        if (m_flow_depth > k_max_flow_depth) {
            return flow_too_deep(start.raw.start_mark);
        }
        Node result;
        Sequence items;
        Event event;
        for (;;) {
            if (auto ok = next(event); !ok) {
                return fail(std::move(ok.error()));
            }
            if (event.type() == YAML_SEQUENCE_END_EVENT) {
                break;
            }
            auto item = compose(event, depth + 1);
            if (!item) {
                return fail(std::move(item.error()));
            }
            add_child(result, *item);
            items.push_back(std::move(item->value));
        }
        result.value = Value::sequence(std::move(items));
        return wrap(std::move(*tag), std::move(result));
    }

    Result<Node> compose_mapping(Event &start, std::size_t depth)
    {
        auto tag = collection_tag(start.raw.data.mapping_start.tag, "map", start.raw.start_mark);
        if (!tag) {
            return fail(std::move(tag.error()));
        }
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
            if (auto ok = next(event); !ok) {
                return fail(std::move(ok.error()));
            }
            if (event.type() == YAML_MAPPING_END_EVENT) {
                break;
            }
            const yaml_mark_t key_mark = event.raw.start_mark;
            auto key = compose(event, depth + 1);
            if (!key) {
                return fail(std::move(key.error()));
            }
            const std::size_t hash = hash_of(key->value);
            const auto [first, last] = seen.equal_range(hash);
            for (auto it = first; it != last; ++it) {
                if (entries[it->second].first == key->value) {
                    return fail("repeated mapping key" + position(key_mark));
                }
            }
            if (auto ok = next(event); !ok) {
                return fail(std::move(ok.error()));
            }
            auto item = compose(event, depth + 1);
            if (!item) {
                return fail(std::move(item.error()));
            }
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
};

// ---------------------------------------------------------------------------------------------------------------
// Block documents of one-line scalars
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

// Keys past this count in one mapping go to the full reader, which finds repeated keys by hashing.
constexpr std::size_t k_max_simple_entries = 64;
// libyaml refuses implicit keys longer than 1024 characters; keys here stay far below.
constexpr std::size_t k_max_simple_key = 128;
constexpr std::size_t k_max_simple_depth = 16;

// True when every character may stand in a one-line scalar of the subset: printable ASCII, or a printable
// character of the Basic Multilingual Plane that libyaml takes as is (not a line or paragraph separator, not
// a byte-order mark, not U+FFFD, so that ill-formed UTF-8 is never taken for it).
bool all_simple_chars(std::string_view text)
{
    for (std::size_t pos = 0; pos < text.size();) {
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

// The scalar that begins `text` without a comment after it ("value  # note" gives "value"); none when what
// follows the scalar is not a comment. Quoted scalars end at their next quote and flow sequences at the first
// ']'; `simple_scalar` and `simple_flow_sequence` then judge the scalar itself.
std::optional<std::string_view> without_comment(std::string_view text)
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
    } else if (const std::size_t comment = text.find(" #"); comment != std::string_view::npos) {
        end = comment;
        while (end > 0 && text[end - 1] == ' ') {
            --end;
        }
    }
    const std::string_view rest = text.substr(end);
    if (!rest.empty()) {
        const std::size_t hash = rest.find_first_not_of(' ');
        if (hash == 0 || hash == std::string_view::npos || rest[hash] != '#' || !all_simple_chars(rest)) {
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
std::optional<SimpleScalar> simple_scalar(std::string_view text)
{
    if (text.empty() || !all_simple_chars(text)) {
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
    constexpr std::string_view k_indicators = "-?:,[]{}#&*!|>'\"%@` ";
    if (k_indicators.find(text.front()) != std::string_view::npos || text.back() == ' ' ||
        text.back() == ':' || text.find(": ") != std::string_view::npos ||
        text.find(" #") != std::string_view::npos) {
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

// Whether the scalar reads as a string, without building its value where that can be helped.
bool is_string_scalar(const SimpleScalar &scalar)
{
    return scalar.quoted || k_typed_starts.find(scalar.text.front()) == std::string_view::npos ||
           resolve_plain(scalar.text).is_string();
}

// "[a, b]" or "[]": a flow sequence of plain scalars written with ", " between them, none of which holds a
// flow indicator, ':', '#' or a quote. Stores the sequence in `out` when there is one, with its items when
// `keep_items`.
bool simple_flow_sequence(std::string_view text, Value *out, bool keep_items)
{
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') {
        return false;
    }
    std::string_view inner = text.substr(1, text.size() - 2);
    Sequence items;
    while (!inner.empty()) {
        const std::size_t comma = inner.find(", ");
        const std::string_view item = inner.substr(0, comma);
        if (item.find_first_of(",[]{}:#\"'") != std::string_view::npos) {
            return false;
        }
        const auto scalar = simple_scalar(item);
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

std::optional<SimpleEntry> simple_entry(std::string_view content)
{
    std::size_t colon = std::string_view::npos;
    if (!content.empty() && (content.front() == '"' || content.front() == '\'')) {
        const std::size_t close = content.find(content.front(), 1);
        colon = close == std::string_view::npos ? close : close + 1;
    } else {
        colon = content.find(':');
    }
    if (colon >= content.size() || content[colon] != ':' || colon > k_max_simple_key) {
        return std::nullopt;
    }
    const std::string_view rest = content.substr(colon + 1);
    if (!rest.empty() && rest.front() != ' ') {
        return std::nullopt; // ':' inside a plain key, or nothing between ':' and the value
    }
    const auto key = simple_scalar(content.substr(0, colon));
    if (!key) {
        return std::nullopt;
    }
    return SimpleEntry{*key, rest};
}

// The value after "key: ": a scalar, a flow sequence of scalars, or the empty flow mapping; false for
// anything else. Stores the value in `out` when there is one, a flow sequence with its items when
// `keep_items`.
bool simple_inline_value(std::string_view rest, Value *out, bool keep_items)
{
    const auto text = without_comment(rest);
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
        return simple_flow_sequence(*text, out, keep_items);
    }
    const auto scalar = simple_scalar(*text);
    if (!scalar) {
        return false;
    }
    if (out != nullptr) {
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

// Reads, line by line: a mapping is lines "key: value" and "key:" at one indentation; after "key:" come lines
// "- item" at the key's indentation or two spaces in (a sequence), or lines two spaces in (a nested mapping),
// or nothing (null). An item is a scalar, or a mapping whose first entry stands on the item's line and whose
// other entries stand two spaces in from the '-'. Values are built where they will stay (an entry's value in
// its mapping, an item in its sequence), so that they are not moved on their way up. Collections deeper than
// `keep` levels (the root being level 1) are read and checked alike, but come back empty: nothing in them is
// built, typed or stored.
class SimpleReader {
  public:
    SimpleReader(std::string_view text, std::size_t keep) : m_text(text), m_keep(keep)
    {
        m_keys.reserve(32);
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
            const bool comment = !blank && m_content.front() == '#' && all_simple_chars(m_content);
            if (!blank && !comment) {
                return;
            }
        }
        m_at_end = true;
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
            const auto entry =
                m_keys.size() - first_key < k_max_simple_entries ? simple_entry(m_content) : std::nullopt;
            if (!entry) {
                return false;
            }
            Value *value = nullptr;
            SimpleKey key{entry->key.text};
            if (keep) {
                auto &[key_value, entry_value] = entries.emplace_back(scalar_value(entry->key), Value());
                key.is_string = key_value.is_string();
                value = &entry_value;
            } else {
                key.is_string = is_string_scalar(entry->key);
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
                if (!simple_inline_value(entry->rest.substr(1), value, depth + 1 <= m_keep)) {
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
        if (depth >= k_max_simple_depth) {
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
            const auto text = without_comment(rest);
            const auto scalar = text ? simple_scalar(*text) : std::nullopt;
            Value *item = keep ? &items.emplace_back() : nullptr;
            if (scalar) {
                if (item != nullptr) {
                    *item = scalar_value(*scalar);
                }
                next_line();
            } else if (depth < k_max_simple_depth && simple_entry(rest)) {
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
    std::vector<SimpleKey> m_keys; // the keys read so far of the mappings being read, outermost first
    std::size_t m_pos = 0;
    bool m_at_end = false;
    std::size_t m_indent = 0;
    std::string_view m_content;
};

// ---------------------------------------------------------------------------------------------------------------
// Writer

bool has_line_break(std::string_view text)
{
    // LF, CR, and the UTF-8 forms of U+0085, U+2028 and U+2029 (line breaks to libyaml).
    return text.find_first_of("\n\r") != std::string_view::npos ||
           text.find("\xC2\x85") != std::string_view::npos ||
           text.find("\xE2\x80\xA8") != std::string_view::npos ||
           text.find("\xE2\x80\xA9") != std::string_view::npos;
}

std::string floating_text(double value)
{
    if (std::isnan(value)) {
        return ".nan";
    }
    if (std::isinf(value)) {
        return value > 0 ? ".inf" : "-.inf";
    }
    char buffer[64];
    const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string text(buffer, ec == std::errc{} ? end : buffer);
    // Shortest form of a whole number has neither point nor exponent and would read back as an integer.
    if (text.find_first_of(".e") == std::string::npos) {
        text += ".0";
    }
    return text;
}

// libyaml's emitter shortens every tag that starts with "!" or "tag:yaml.org,2002:" to the handle "!" or
// "!!" and the rest, which it writes with ',', '[' and ']' as they are; but libyaml's reader ends a shortened
// tag at those characters, so that `!!a,b` no longer reads. Such tags must be written verbatim.
bool shortens_safely(std::string_view tag)
{
    for (const std::string_view prefix : {std::string_view("!"), k_core_prefix}) {
        if (tag.size() > prefix.size() && tag.starts_with(prefix)) {
            return tag.substr(prefix.size()).find_first_of(",[]") == std::string_view::npos;
        }
    }
    return true;
}

// `tag` in the verbatim form "!<...>", its characters written or %-escaped as libyaml's emitter writes a
// verbatim tag.
std::string verbatim_tag(std::string_view tag)
{
    constexpr std::string_view k_kept = "-_;/?:@&=+$,.~*'()[]";
    constexpr char k_hex[] = "0123456789ABCDEF";
    std::string out = "!<";
    for (const char c : tag) {
        const auto byte = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) ||
            k_kept.find(c) != std::string_view::npos) {
            out += c;
        } else {
            out += '%';
            out += k_hex[byte >> 4];
            out += k_hex[byte & 0xF];
        }
    }
    out += '>';
    return out;
}

class Emitter {
  public:
    // `placeholder_stem` begins the placeholders written for the tags that must stay verbatim (see
    // `place_verbatim_tags`).
    explicit Emitter(std::string placeholder_stem) : m_placeholder_stem(std::move(placeholder_stem))
    {
        yaml_emitter_initialize(&m_emitter);
        yaml_emitter_set_output(
            &m_emitter,
            [](void *data, unsigned char *buffer, size_t size) {
                static_cast<std::string *>(data)->append(reinterpret_cast<const char *>(buffer), size);
                return 1;
            },
            &m_out);
        yaml_emitter_set_unicode(&m_emitter, 1); // non-ASCII as UTF-8, not escapes
        yaml_emitter_set_width(&m_emitter, -1);  // never fold long lines
        yaml_emitter_set_indent(&m_emitter, 2);
        yaml_emitter_set_break(&m_emitter, YAML_LN_BREAK);
    }
    ~Emitter() { yaml_emitter_delete(&m_emitter); }
    Emitter(const Emitter &) = delete;
    Emitter &operator=(const Emitter &) = delete;

    Result<std::string> run(const Value &value)
    {
        yaml_event_t event;
        if (yaml_stream_start_event_initialize(&event, YAML_UTF8_ENCODING) == 0) {
            return fail("cannot start the YAML stream");
        }
        if (auto ok = emit(event); !ok) {
            return fail(std::move(ok.error()));
        }
        if (yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1) == 0) {
            return fail("cannot start the YAML document");
        }
        if (auto ok = emit(event); !ok) {
            return fail(std::move(ok.error()));
        }
        if (auto ok = node(value, nullptr); !ok) {
            return fail(std::move(ok.error()));
        }
        if (yaml_document_end_event_initialize(&event, 1) == 0) {
            return fail("cannot end the YAML document");
        }
        if (auto ok = emit(event); !ok) {
            return fail(std::move(ok.error()));
        }
        yaml_stream_end_event_initialize(&event);
        if (auto ok = emit(event); !ok) {
            return fail(std::move(ok.error()));
        }
        return std::move(m_out);
    }

    // libyaml cannot be told to write a tag verbatim when it could shorten it, so such a tag goes to it as a
    // placeholder tag that it writes verbatim, "!<{stem}{index}-x...x>", and `place_verbatim_tags` puts the
    // tag itself there in the finished text. A placeholder is at least as long as its tag, for libyaml lays
    // out a key by its length: a long tagged key must be written as an explicit key ("? "), since libyaml's
    // reader refuses implicit keys of more than 1024 characters. False when the text holds the placeholders'
    // stem anywhere else (in a scalar): the caller then writes again with other placeholders.
    bool place_verbatim_tags(std::string &text) const
    {
        if (m_verbatim.empty()) {
            return true;
        }
        const std::string open = "!<" + m_placeholder_stem;
        std::string out;
        out.reserve(text.size());
        std::size_t pos = 0;
        std::size_t placed = 0;
        // Every occurrence of the stem must be the next placeholder, whole.
        for (std::size_t at = text.find(open); at != std::string::npos; at = text.find(open, pos)) {
            if (placed == m_verbatim.size() ||
                text.compare(at + 2, m_placeholders[placed].size(), m_placeholders[placed]) != 0 ||
                text.compare(at + 2 + m_placeholders[placed].size(), 1, ">") != 0) {
                return false;
            }
            out.append(text, pos, at - pos);
            out += verbatim_tag(m_verbatim[placed]);
            pos = at + 2 + m_placeholders[placed].size() + 1;
            ++placed;
        }
        if (placed != m_verbatim.size()) {
            return false;
        }
        out.append(text, pos);
        text = std::move(out);
        return true;
    }

  private:
    // The emitter takes ownership of the event, on failure too.
    Status emit(yaml_event_t &event)
    {
        if (yaml_emitter_emit(&m_emitter, &event) == 0) {
            return fail(m_emitter.problem != nullptr ? m_emitter.problem : "cannot emit YAML");
        }
        return {};
    }

    // The tag as handed to libyaml: the tag itself, or a placeholder for one that must stay verbatim.
    yaml_char_t *tag_text(const std::string *tag)
    {
        if (tag != nullptr && !shortens_safely(*tag) && unicode::is_valid_utf8(*tag)) {
            m_verbatim.push_back(*tag);
            std::string placeholder = m_placeholder_stem + std::to_string(m_verbatim.size() - 1) + "-";
            placeholder.resize(std::max(placeholder.size(), tag->size()), 'x');
            tag = &m_placeholders.emplace_back(std::move(placeholder));
        }
        return tag == nullptr ? nullptr : reinterpret_cast<yaml_char_t *>(const_cast<char *>(tag->c_str()));
    }

    Status scalar(const std::string &text, const std::string *tag, yaml_scalar_style_t style)
    {
        const int implicit = tag == nullptr ? 1 : 0;
        yaml_event_t event;
        if (yaml_scalar_event_initialize(&event, nullptr, tag_text(tag),
                                         reinterpret_cast<yaml_char_t *>(const_cast<char *>(text.data())),
                                         static_cast<int>(text.size()), implicit, implicit, style) == 0) {
            return fail("cannot emit a scalar that is not valid UTF-8");
        }
        return emit(event);
    }

    Status node(const Value &value, const std::string *tag)
    {
        switch (value.kind()) {
        case Value::Kind::null:
            return scalar("null", tag, YAML_PLAIN_SCALAR_STYLE);
        case Value::Kind::boolean:
            return scalar(value.as_bool() ? "true" : "false", tag, YAML_PLAIN_SCALAR_STYLE);
        case Value::Kind::integer:
            return scalar(value.is_negative_integer() ? std::to_string(*value.as_int64())
                                                      : std::to_string(*value.as_uint64()),
                          tag, YAML_PLAIN_SCALAR_STYLE);
        case Value::Kind::floating:
            return scalar(floating_text(value.as_double()), tag, YAML_PLAIN_SCALAR_STYLE);
        case Value::Kind::string: {
            const std::string &text = value.as_string();
            const bool quote = has_line_break(text) || resolve_plain(text).kind() != Value::Kind::string;
            return scalar(text, tag, quote ? YAML_DOUBLE_QUOTED_SCALAR_STYLE : YAML_ANY_SCALAR_STYLE);
        }
        case Value::Kind::sequence:
            return sequence(value.as_sequence(), tag);
        case Value::Kind::mapping:
            return mapping(value.as_mapping(), tag);
        case Value::Kind::tagged:
            if (tag != nullptr) {
                return fail("cannot emit two tags on one node");
            }
            return node(value.tagged_value(), &value.tag());
        }
        return {};
    }

    Status sequence(const Sequence &items, const std::string *tag)
    {
        yaml_event_t event;
        if (yaml_sequence_start_event_initialize(&event, nullptr, tag_text(tag), tag == nullptr ? 1 : 0,
                                                 YAML_BLOCK_SEQUENCE_STYLE) == 0) {
            return fail("cannot emit a tag that is not valid UTF-8");
        }
        if (auto ok = emit(event); !ok) {
            return ok;
        }
        for (const Value &item : items) {
            if (auto ok = node(item, nullptr); !ok) {
                return ok;
            }
        }
        yaml_sequence_end_event_initialize(&event);
        return emit(event);
    }

    Status mapping(const Mapping &entries, const std::string *tag)
    {
        yaml_event_t event;
        if (yaml_mapping_start_event_initialize(&event, nullptr, tag_text(tag), tag == nullptr ? 1 : 0,
                                                YAML_BLOCK_MAPPING_STYLE) == 0) {
            return fail("cannot emit a tag that is not valid UTF-8");
        }
        if (auto ok = emit(event); !ok) {
            return ok;
        }
        for (const auto &[key, item] : entries) {
            if (auto ok = node(key, nullptr); !ok) {
                return ok;
            }
            if (auto ok = node(item, nullptr); !ok) {
                return ok;
            }
        }
        yaml_mapping_end_event_initialize(&event);
        return emit(event);
    }

    yaml_emitter_t m_emitter{};
    std::string m_out;
    std::string m_placeholder_stem;
    std::vector<std::string> m_verbatim; // the tags written verbatim, in the order written
    std::deque<std::string>
        m_placeholders; // their placeholders, which stay in place while libyaml holds them
};

} // namespace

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

} // namespace

Result<std::optional<Value>> parse(std::string_view text)
{
    return parse_outline(text, std::numeric_limits<std::size_t>::max());
}

Result<std::optional<Value>> parse_outline(std::string_view text, std::size_t depth)
{
    if (auto simple = SimpleReader(text, depth).read()) {
        return std::optional<Value>(std::move(*simple));
    }
    auto full = Composer(text).run();
    // The full reader refuses deeper nesting, so such a depth keeps the whole tree.
    if (!full || !*full || depth >= k_max_depth) {
        return full;
    }
    return std::optional<Value>(outline(**full, 1, depth));
}

namespace detail {

std::optional<Value> parse_simple(std::string_view text, std::size_t depth)
{
    return SimpleReader(text, depth).read();
}

Result<std::optional<Value>> parse_full(std::string_view text)
{
    return Composer(text).run();
}

} // namespace detail

Result<std::string> emit(const Value &value)
{
    Emitter first("vrw-verbatim-");
    auto text = first.run(value);
    if (!text || first.place_verbatim_tags(*text)) {
        return text;
    }
    // The text holds the stem elsewhere. The second stem holds a run of 'v' longer than any in the text,
    // which only the placeholders then hold: the scalars and the other tags are written alike whatever the
    // stem.
    std::size_t longest = 0;
    for (std::size_t run = 0; const char c : *text) {
        run = c == 'v' ? run + 1 : 0;
        longest = std::max(longest, run);
    }
    Emitter second("vrw-" + std::string(longest + 1, 'v') + "-");
    text = second.run(value);
    if (text && !second.place_verbatim_tags(*text)) {
        return fail("cannot write a verbatim tag");
    }
    return text;
}

std::string yaml_scalar_text(std::string_view text)
{
    constexpr std::string_view key = "k: ";
    const Value document = Value::mapping(
        {{Value::string(std::string(key.substr(0, 1))), Value::string(unicode::lossy_utf8(text))}});
    auto out = emit(document);
    // Valid UTF-8 always emits; the value stands after "k: " and before the final line feed.
    if (!out || !out->starts_with(key) || !out->ends_with('\n')) {
        return "\"\"";
    }
    return out->substr(key.size(), out->size() - key.size() - 1);
}

} // namespace vrw::yaml

#include "platform/json.hpp"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace vrw::json {

namespace {

// Builds the value tree from the parser's events. It does what the library's own tree builder does, plus the
// two refusals that builder lacks: repeated keys and excessive nesting.
class TreeBuilder {
  public:
    using string_t = Value::string_t;
    using binary_t = Value::binary_t;

    explicit TreeBuilder(Value &root) : m_root(root) {}

    bool null() { return add(Value(nullptr)); }
    bool boolean(bool value) { return add(Value(value)); }
    bool number_integer(Value::number_integer_t value) { return add(Value(value)); }
    bool number_unsigned(Value::number_unsigned_t value) { return add(Value(value)); }
    bool number_float(Value::number_float_t value, const string_t & /*text*/) { return add(Value(value)); }
    bool string(string_t &value) { return add(Value(std::move(value))); }
    bool binary(binary_t &value) { return add(Value::binary(std::move(value))); }

    bool start_object(std::size_t /*size_hint*/) { return open(Value::object()); }
    bool start_array(std::size_t /*size_hint*/) { return open(Value::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(string_t &key)
    {
        if (m_open.back()->contains(key)) {
            m_error = "duplicate key \"" + key + "\"";
            return false;
        }
        m_key = std::move(key);
        return true;
    }

    bool parse_error(std::size_t /*position*/, const std::string & /*token*/,
                     const nlohmann::json::exception &error)
    {
        m_error = error.what();
        return false;
    }

    const std::string &error() const { return m_error; }

  private:
    // Places a finished or newly opened value in its parent and returns where it now lives. Pointers into a
    // parent stay valid while the child is open: an array only grows again after its open child has been
    // closed, and object members never move.
    Value *place(Value value)
    {
        if (m_open.empty()) {
            m_root = std::move(value);
            return &m_root;
        }
        Value &parent = *m_open.back();
        if (parent.is_array()) {
            parent.push_back(std::move(value));
            return &parent.back();
        }
        return &(parent[std::move(m_key)] = std::move(value));
    }

    bool add(Value value)
    {
        place(std::move(value));
        return true;
    }

    bool open(Value container)
    {
        if (m_open.size() >= k_max_depth) {
            m_error = "nesting deeper than " + std::to_string(k_max_depth) + " levels";
            return false;
        }
        m_open.push_back(place(std::move(container)));
        return true;
    }

    bool close()
    {
        m_open.pop_back();
        return true;
    }

    Value &m_root;
    std::vector<Value *> m_open;
    string_t m_key;
    std::string m_error;
};

// Empties every array and object deeper than `levels` below `value`, which is at the first level.
void cut_to_depth(Value &value, std::size_t levels)
{
    if (!value.is_structured()) {
        return;
    }
    if (levels == 0) {
        value = value.is_object() ? Value::object() : Value::array();
        return;
    }
    for (Value &child : value) {
        cut_to_depth(child, levels - 1);
    }
}

constexpr std::size_t k_every_level = std::numeric_limits<std::size_t>::max();

} // namespace

Result<Value> parse(std::string_view text)
{
    return parse_outline(text, k_every_level);
}

Result<Value> parse_outline(std::string_view text, std::size_t depth)
{
    if (auto value = detail::parse_fast(text, depth)) {
        return std::move(*value);
    }
    auto value = detail::parse_full(text);
    if (value && depth != k_every_level) {
        cut_to_depth(*value, depth);
    }
    return value;
}

std::optional<Kind> Kinds::member(std::string_view key) const
{
    const auto found =
        std::lower_bound(members.begin(), members.end(), key,
                         [](const auto &member, std::string_view k) { return member.first < k; });
    if (found == members.end() || found->first != key) {
        return std::nullopt;
    }
    return found->second;
}

namespace {

Kind kind_of(const Value &value)
{
    if (value.is_object()) {
        return Kind::object;
    }
    if (value.is_array()) {
        return Kind::array;
    }
    if (value.is_string()) {
        return Kind::string;
    }
    if (value.is_boolean()) {
        return Kind::boolean;
    }
    return value.is_number() ? Kind::number : Kind::null;
}

} // namespace

Kinds kinds_of(const Value &value)
{
    Kinds kinds{kind_of(value), {}};
    if (value.is_object()) {
        // An object's members come in ascending byte order of their keys.
        for (const auto &[key, member] : value.items()) {
            kinds.members.emplace_back(key, kind_of(member));
        }
    }
    return kinds;
}

Result<Kinds> parse_kinds(std::string_view text)
{
    if (auto kinds = detail::parse_fast_kinds(text)) {
        return std::move(*kinds);
    }
    const auto value = detail::parse_full(text);
    VRW_TRY(value);
    return kinds_of(*value);
}

namespace detail {

Result<Value> parse_full(std::string_view text)
{
    // The library would skip a byte order mark silently; JSON text has none, and only white space may
    // surround the value.
    if (text.starts_with("\xEF\xBB\xBF")) {
        return fail("byte order mark before the JSON value");
    }
    // The library's lexer takes a NUL byte for the end of the input and would ignore whatever follows it.
    // JSON text never holds a raw NUL (inside strings it must be escaped), so refusing it outright is exact.
    if (text.find('\0') != std::string_view::npos) {
        return fail("NUL byte in JSON text");
    }
    Value root;
    TreeBuilder builder(root);
    if (!Value::sax_parse(text.begin(), text.end(), &builder)) {
        return fail(builder.error());
    }
    return root;
}

} // namespace detail

std::string dump(const Value &value)
{
    return value.dump(-1, ' ', false, Value::error_handler_t::replace);
}

} // namespace vrw::json

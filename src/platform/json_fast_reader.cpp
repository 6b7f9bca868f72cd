#include "platform/json.hpp"
#include "platform/unicode.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <nlohmann/json.hpp>
#include <optional>
#include <utility>
#include <vector>

namespace vrw::json {

namespace {

// Reads the JSON texts that contracts are made of in one pass, building the same value as the library's
// parser with `TreeBuilder` (json.cpp), whose lexer spends most of its effort on bookkeeping for error
// messages. It takes objects, arrays, strings (escapes included), true, false, null and integers, and
// declines (none) anything it does not take with certainty: numbers with a fraction or an exponent, integers
// beyond 64 bits, repeated keys, deep nesting and every error, all of which the library's parser then reads
// or reports.
// The bytes that a string cannot pass over without a look: its closing quote, an escape, a control character.
constexpr auto k_string_stops = [] {
    std::array<bool, 256> stops{};
    for (std::size_t c = 0; c < 0x20; ++c) {
        stops[c] = true;
    }
    stops['"'] = true;
    stops['\\'] = true;
    return stops;
}();

class FastReader {
  public:
    FastReader(std::string_view text, std::size_t keep_depth) : m_text(text), m_keep_depth(keep_depth) {}

    std::optional<Value> read()
    {
        // Checked once for the whole text: the raw parts of strings lie between ASCII quotes and so are
        // well-formed too, and decoded escapes are written as well-formed UTF-8.
        if (!unicode::is_valid_utf8(m_text)) {
            return std::nullopt;
        }
        skip_space();
        auto value = next_value(1);
        skip_space();
        if (!value || m_pos != m_text.size()) {
            return std::nullopt;
        }
        return value;
    }

    // The kinds of the outermost value and its members, read and checked as `read` reads and checks them.
    std::optional<Kinds> read_kinds()
    {
        if (!unicode::is_valid_utf8(m_text)) {
            return std::nullopt;
        }
        skip_space();
        Kinds kinds;
        const auto kind = kind_here();
        if (!kind) {
            return std::nullopt;
        }
        kinds.kind = *kind;
        if (*kind == Kind::object) {
            m_member_kinds = &kinds.members;
        }
        const bool read = skip_value(1);
        m_member_kinds = nullptr;
        skip_space();
        if (!read || m_pos != m_text.size()) {
            return std::nullopt;
        }
        std::sort(kinds.members.begin(), kinds.members.end());
        return kinds;
    }

  private:
    static constexpr std::size_t k_max_fast_depth = 64;

    // The kind of the value that starts here, by its first byte (whether the value is well-formed is for its
    // reading to find); none at the end of the text.
    std::optional<Kind> kind_here() const
    {
        if (m_pos >= m_text.size()) {
            return std::nullopt;
        }
        switch (m_text[m_pos]) {
        case '{':
            return Kind::object;
        case '[':
            return Kind::array;
        case '"':
            return Kind::string;
        case 't':
        case 'f':
            return Kind::boolean;
        case 'n':
            return Kind::null;
        default:
            return Kind::number;
        }
    }

    bool at(char c) const { return m_pos < m_text.size() && m_text[m_pos] == c; }

    void skip_space()
    {
        while (m_pos < m_text.size() && (m_text[m_pos] == ' ' || m_text[m_pos] == '\n' ||
                                         m_text[m_pos] == '\r' || m_text[m_pos] == '\t')) {
            ++m_pos;
        }
    }

    bool word(std::string_view text)
    {
        if (m_text.substr(m_pos, text.size()) != text) {
            return false;
        }
        m_pos += text.size();
        return true;
    }

    std::optional<Value> next_value(std::size_t depth)
    {
        if (m_pos >= m_text.size()) {
            return std::nullopt;
        }
        switch (m_text[m_pos]) {
        case '{':
        case '[':
            return next_collection(depth);
        case '"': {
            auto text = next_string();
            return text ? std::optional<Value>(Value(std::move(*text))) : std::nullopt;
        }
        case 't':
            return word("true") ? std::optional<Value>(Value(true)) : std::nullopt;
        case 'f':
            return word("false") ? std::optional<Value>(Value(false)) : std::nullopt;
        case 'n':
            return word("null") ? std::optional<Value>(Value(nullptr)) : std::nullopt;
        default:
            return next_integer();
        }
    }

    // An array or object at level `depth`: built when it lies within the kept depth, else read, checked and
    // given back empty.
    std::optional<Value> next_collection(std::size_t depth)
    {
        const bool object = m_text[m_pos] == '{';
        if (depth >= k_max_fast_depth) {
            return std::nullopt;
        }
        if (depth > m_keep_depth) {
            return skip_collection(depth) ? std::optional<Value>(object ? Value::object() : Value::array())
                                          : std::nullopt;
        }
        if (object) {
            Value members = Value::object();
            const bool read = object_members([&](std::string key) {
                auto member = next_value(depth + 1);
                if (!member || members.contains(key)) {
                    return false;
                }
                members.emplace(std::move(key), std::move(*member));
                return true;
            });
            return read ? std::optional<Value>(std::move(members)) : std::nullopt;
        }
        Value items = Value::array();
        const bool read = array_items([&] {
            auto item = next_value(depth + 1);
            if (!item) {
                return false;
            }
            items.push_back(std::move(*item));
            return true;
        });
        return read ? std::optional<Value>(std::move(items)) : std::nullopt;
    }

    // Reads a value below the kept depth as `next_value` reads it, building nothing.
    bool skip_value(std::size_t depth)
    {
        if (m_pos >= m_text.size()) {
            return false;
        }
        switch (m_text[m_pos]) {
        case '{':
        case '[':
            return depth < k_max_fast_depth && skip_collection(depth);
        case '"':
            return read_string(nullptr);
        case 't':
            return word("true");
        case 'f':
            return word("false");
        case 'n':
            return word("null");
        default:
            return next_integer().has_value();
        }
    }

    bool skip_collection(std::size_t depth)
    {
        if (m_text[m_pos] == '[') {
            return array_items([&] { return skip_value(depth + 1); });
        }
        // Repeated keys are refused here too; they are compared once the object has been read. The keys of
        // the objects being read stand on one stack, this object's above those of the objects it is in, and
        // the strings there keep their room: once the stack has grown, reading a key allocates nothing.
        const std::size_t first = m_key_count;
        const bool read = entries('}', [&] {
            if (!at('"')) {
                return false;
            }
            if (m_key_count == m_keys.size()) {
                m_keys.emplace_back();
            }
            std::string &key = m_keys[m_key_count];
            key.clear();
            if (!read_string(&key)) {
                return false;
            }
            ++m_key_count;
            skip_space();
            if (!at(':')) {
                return false;
            }
            ++m_pos;
            skip_space();
            if (depth == 1 && m_member_kinds != nullptr) {
                const auto kind = kind_here();
                if (!kind) {
                    return false;
                }
                m_member_kinds->emplace_back(key, *kind);
            }
            return skip_value(depth + 1);
        });
        const auto begin = m_keys.begin() + static_cast<std::ptrdiff_t>(first);
        const auto end = m_keys.begin() + static_cast<std::ptrdiff_t>(m_key_count);
        m_key_count = first;
        if (!read) {
            return false;
        }
        return !has_repeated_key(begin, end);
    }

    // Whether two of the keys are equal: compared pairwise when they are few, as most objects' keys are
    // (lengths first, which mostly differ), and sorted otherwise.
    template <class Iterator> static bool has_repeated_key(Iterator begin, Iterator end)
    {
        constexpr std::ptrdiff_t k_few_keys = 16;
        if (end - begin > k_few_keys) {
            std::sort(begin, end);
            return std::adjacent_find(begin, end) != end;
        }
        for (Iterator key = begin; key != end; ++key) {
            for (Iterator other = begin; other != key; ++other) {
                if (*other == *key) {
                    return true;
                }
            }
        }
        return false;
    }

    // Reads an object from its '{' to its '}', handing each key to `member`, which reads the value that
    // follows and answers whether the object may go on.
    template <class Member> bool object_members(Member &&member)
    {
        return entries('}', [&] {
            auto key = at('"') ? next_string() : std::nullopt;
            skip_space();
            if (!key || !at(':')) {
                return false;
            }
            ++m_pos;
            skip_space();
            return member(std::move(*key));
        });
    }

    // Reads an array from its '[' to its ']', calling `item` to read each item.
    template <class Item> bool array_items(Item &&item) { return entries(']', item); }

    // Reads the entries of an array or object, separated by commas, from the opening bracket to `close`,
    // calling `entry` to read each one.
    template <class Entry> bool entries(char close, Entry &&entry)
    {
        ++m_pos;
        skip_space();
        if (at(close)) {
            ++m_pos;
            return true;
        }
        for (;;) {
            if (!entry()) {
                return false;
            }
            skip_space();
            if (at(close)) {
                ++m_pos;
                return true;
            }
            if (!at(',')) {
                return false;
            }
            ++m_pos;
            skip_space();
        }
    }

    // A string from its opening quote, escapes decoded.
    std::optional<std::string> next_string()
    {
        std::string out;
        return read_string(&out) ? std::optional<std::string>(std::move(out)) : std::nullopt;
    }

    // Reads a string from its opening quote: no raw control characters, only valid escapes. The decoded text
    // is appended to `out` unless that is null.
    bool read_string(std::string *out)
    {
        std::size_t start = ++m_pos;
        const auto flush = [&] {
            if (out != nullptr) {
                out->append(m_text.substr(start, m_pos - start));
            }
        };
        const auto put = [&](char c) {
            if (out != nullptr) {
                *out += c;
            }
        };
        while (m_pos < m_text.size()) {
            // Most bytes of a string need no look: they are passed over with one test each.
            const char *const text = m_text.data();
            const std::size_t size = m_text.size();
            std::size_t pos = m_pos;
            while (pos < size && !k_string_stops[static_cast<unsigned char>(text[pos])]) {
                ++pos;
            }
            m_pos = pos;
            if (m_pos >= size) {
                break;
            }
            const auto c = static_cast<unsigned char>(m_text[m_pos]);
            if (c == '"') {
                flush();
                ++m_pos;
                return true;
            }
            if (c < 0x20) {
                return false;
            }
            if (c != '\\') {
                ++m_pos;
                continue;
            }
            flush();
            if (++m_pos >= m_text.size()) {
                return false;
            }
            const char escape = m_text[m_pos++];
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                put(escape);
                break;
            case 'b':
                put('\b');
                break;
            case 'f':
                put('\f');
                break;
            case 'n':
                put('\n');
                break;
            case 'r':
                put('\r');
                break;
            case 't':
                put('\t');
                break;
            case 'u': {
                auto cp = next_hex4();
                if (cp && *cp >= 0xD800 && *cp <= 0xDBFF) {
                    const auto low = word("\\u") ? next_hex4() : std::nullopt;
                    cp = low && *low >= 0xDC00 && *low <= 0xDFFF
                             ? std::optional<char32_t>(0x10000 + ((*cp - 0xD800) << 10) + (*low - 0xDC00))
                             : std::nullopt;
                } else if (cp && *cp >= 0xDC00 && *cp <= 0xDFFF) {
                    cp = std::nullopt;
                }
                if (!cp) {
                    return false;
                }
                if (out != nullptr) {
                    unicode::append_utf8(*out, *cp);
                }
                break;
            }
            default:
                return false;
            }
            start = m_pos;
        }
        return false;
    }

    std::optional<char32_t> next_hex4()
    {
        char32_t value = 0;
        for (int i = 0; i < 4; ++i, ++m_pos) {
            if (m_pos >= m_text.size()) {
                return std::nullopt;
            }
            const char c = m_text[m_pos];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0) {
                return std::nullopt;
            }
            value = value * 16 + static_cast<char32_t>(digit);
        }
        return value;
    }

    // -?(0|[1-9][0-9]*) not followed by a fraction or an exponent, within 64 bits.
    std::optional<Value> next_integer()
    {
        const std::size_t start = m_pos;
        const bool negative = at('-');
        if (negative) {
            ++m_pos;
        }
        const std::size_t digits = m_pos;
        while (m_pos < m_text.size() && m_text[m_pos] >= '0' && m_text[m_pos] <= '9') {
            ++m_pos;
        }
        const std::size_t count = m_pos - digits;
        if (count == 0 || (count > 1 && m_text[digits] == '0') || at('.') || at('e') || at('E')) {
            return std::nullopt;
        }
        const char *first = m_text.data() + start;
        const char *last = m_text.data() + m_pos;
        if (negative) {
            std::int64_t value = 0;
            const auto [end, ec] = std::from_chars(first, last, value);
            return ec == std::errc{} && end == last ? std::optional<Value>(Value(value)) : std::nullopt;
        }
        std::uint64_t value = 0;
        const auto [end, ec] = std::from_chars(first, last, value);
        return ec == std::errc{} && end == last ? std::optional<Value>(Value(value)) : std::nullopt;
    }

    std::string_view m_text;
    std::size_t m_keep_depth;
    std::size_t m_pos = 0;
    std::vector<std::string> m_keys; // the key stack of `skip_collection`: its first `m_key_count` are in use
    std::size_t m_key_count = 0;
    // Where `read_kinds` takes the outermost object's members; null otherwise.
    std::vector<std::pair<std::string, Kind>> *m_member_kinds = nullptr;
};

} // namespace

namespace detail {

std::optional<Value> parse_fast(std::string_view text, std::size_t depth)
{
    return FastReader(text, depth).read();
}

std::optional<Kinds> parse_fast_kinds(std::string_view text)
{
    return FastReader(text, 0).read_kinds();
}

} // namespace detail

} // namespace vrw::json

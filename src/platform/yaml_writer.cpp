// The writer: the value tree through libyaml's emitter, in block style.

#include "platform/percent_encoding.hpp"
#include "platform/unicode.hpp"
#include "platform/yaml.hpp"
#include "platform/yaml_scalars.hpp"

#include <yaml.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <deque>

namespace vrw::yaml {

namespace {

using detail::is_digit;
using detail::is_yaml11_typed;
using detail::k_core_prefix;
using detail::resolve_plain;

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
    std::string out = "!<";
    append_percent_encoded(out, tag, [k_kept](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || is_digit(c) ||
               k_kept.find(c) != std::string_view::npos;
    });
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
        VRW_TRY(emit(event));
        if (yaml_document_start_event_initialize(&event, nullptr, nullptr, nullptr, 1) == 0) {
            return fail("cannot start the YAML document");
        }
        VRW_TRY(emit(event));
        VRW_TRY(node(value, nullptr));
        if (yaml_document_end_event_initialize(&event, 1) == 0) {
            return fail("cannot end the YAML document");
        }
        VRW_TRY(emit(event));
        yaml_stream_end_event_initialize(&event);
        VRW_TRY(emit(event));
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
            if (value.is_big_integer()) {
                return scalar(value.source_text(), tag, YAML_PLAIN_SCALAR_STYLE);
            }
            return scalar(value.is_negative_integer() ? std::to_string(*value.as_int64())
                                                      : std::to_string(*value.as_uint64()),
                          tag, YAML_PLAIN_SCALAR_STYLE);
        case Value::Kind::floating:
            return scalar(floating_text(value.as_double()), tag, YAML_PLAIN_SCALAR_STYLE);
        case Value::Kind::string: {
            const std::string &text = value.as_string();
            const bool quote = has_line_break(text) || resolve_plain(text).kind() != Value::Kind::string ||
                               (value.style() != ScalarStyle::plain && is_yaml11_typed(text));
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
        VRW_TRY(emit(event));
        for (const Value &item : items) {
            VRW_TRY(node(item, nullptr));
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
        VRW_TRY(emit(event));
        for (const auto &[key, item] : entries) {
            VRW_TRY(node(key, nullptr));
            VRW_TRY(node(item, nullptr));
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

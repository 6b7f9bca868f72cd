#include "terminal_text.hpp"

namespace vrw {

namespace {

bool is_c0_or_del(unsigned char byte, LineFeeds line_feeds)
{
    if (byte == '\t' || (byte == '\n' && line_feeds == LineFeeds::keep)) {
        return false;
    }
    return byte < 0x20 || byte == 0x7f;
}

// A C1 control in UTF-8 is 0xC2 followed by 0x80 to 0x9F. 0xC2 is never a continuation byte, so the pair is
// a C1 control wherever it stands; a lone 0x80 to 0x9F byte is invalid UTF-8, which terminals show and do not
// act on.
bool is_c1_at(std::string_view text, std::size_t i)
{
    return static_cast<unsigned char>(text[i]) == 0xc2 && i + 1 < text.size() &&
           static_cast<unsigned char>(text[i + 1]) >= 0x80 && static_cast<unsigned char>(text[i + 1]) <= 0x9f;
}

} // namespace

void append_terminal_safe(std::string &out, std::string_view text, LineFeeds line_feeds)
{
    out.reserve(out.size() + text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        // Runs of harmless bytes are appended whole.
        std::size_t end = i;
        while (end < text.size() && !is_c0_or_del(static_cast<unsigned char>(text[end]), line_feeds) &&
               !is_c1_at(text, end)) {
            ++end;
        }
        out.append(text, i, end - i);
        if (end == text.size()) {
            break;
        }
        out.push_back('?');
        i = end + (is_c1_at(text, end) ? 2 : 1);
    }
}

std::string terminal_safe(std::string_view text, LineFeeds line_feeds)
{
    std::string out;
    append_terminal_safe(out, text, line_feeds);
    return out;
}

} // namespace vrw

/*
 * Checks, decodes and repairs UTF-8 with a hand-written decoder that accepts only the byte ranges
 * of well-formed sequences, and leaves case mapping, the White_Space property and terminal widths
 * to ICU and utf8proc. `sequence_length` is the one decoder. `is_valid_utf8` runs it between ASCII
 * runs that `ascii_prefix` skips in blocks. `next_code_point` turns each failure into U+FFFD and
 * advances by the bad length, which lets `lossy_utf8` and `trim_white_space` always make progress.
 * Case mapping goes through UTF-16, because the ICU calls used take UTF-16, and converts back to
 * UTF-8 afterwards.
 */
#include "platform/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <utf8proc.h>

#include <cstdint>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <vector>

namespace vrw::unicode {

namespace {

// Length of the well-formed sequence at `pos`, or 0 with `bad` set to the length of the maximal ill-formed
// subpart (at least 1).
std::size_t sequence_length(std::string_view text, std::size_t pos, std::size_t &bad, char32_t &cp)
{
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        cp = lead;
        return 1;
    }
    std::size_t need = 0;
    // `low` and `high` bound only the first continuation byte. Four leads tighten them so that
    // overlong forms, surrogates and values above U+10FFFF fail on that byte: E0 needs A0..BF, ED
    // needs 80..9F, F0 needs 90..BF and F4 needs 80..8F.
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    // C0 and C1 could only start overlong two-byte forms, and F5..FF only values above U+10FFFF,
    // so these leads fall through to a single bad byte.
    if (lead >= 0xC2 && lead <= 0xDF) {
        need = 1;
        cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        need = 2;
        cp = lead & 0x0F;
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        need = 3;
        cp = lead & 0x07;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        bad = 1;
        return 0;
    }
    for (std::size_t i = 1; i <= need; ++i) {
        // A sequence cut off by the end of the text is bad for the bytes it has: "\xE2\x82" at the
        // end fails at i = 2 with bad = 2, giving one replacement for both bytes.
        if (pos + i >= text.size()) {
            bad = i;
            return 0;
        }
        const unsigned char b = byte(pos + i);
        // An out-of-range byte ends the bad subpart before itself and is not consumed: for
        // "\xE0\x80", i = 1 fails with bad = 1, and 0x80 is then read on its own as another bad
        // byte.
        if (b < low || b > high) {
            bad = i;
            return 0;
        }
        low = 0x80;
        high = 0xBF;
        cp = (cp << 6) | (b & 0x3F);
    }
    return need + 1;
}

std::u16string to_utf16(std::string_view text)
{
    // UTF-8 never needs more UTF-16 units than bytes, and each substitution replaces at least one
    // byte with one unit, so text.size() is room enough.
    std::u16string out(text.size(), u'\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strFromUTF8WithSub(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                         static_cast<int32_t>(text.size()), k_replacement, nullptr, &status);
    // On any ICU failure the result is empty rather than partial.
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

std::string to_utf8(const std::u16string &text)
{
    // Each UTF-16 unit encodes to at most three bytes, and a surrogate pair of two units to four.
    std::string out(text.size() * 3, '\0');
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    u_strToUTF8(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
                static_cast<int32_t>(text.size()), &status);
    out.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return out;
}

template <class Map> std::string map_case(std::string_view text, Map map)
{
    const std::u16string source = to_utf16(text);
    // A full case mapping grows one unit into at most three.
    std::u16string mapped(source.size() * 3 + 1, u'\0');
    UErrorCode status = U_ZERO_ERROR;
    const int32_t length = map(mapped.data(), static_cast<int32_t>(mapped.size()), source.data(),
                               static_cast<int32_t>(source.size()), "", &status);
    mapped.resize(U_SUCCESS(status) ? static_cast<std::size_t>(length) : 0);
    return to_utf8(mapped);
}

} // namespace

namespace {

// The length of the ASCII prefix of `text`, or a little less: 64 bytes at a time, then eight.
std::size_t ascii_prefix(std::string_view text)
{
    std::size_t pos = 0;
#if defined(__SSE2__)
    // Four unaligned 16-byte loads are ORed so that one movemask shows whether any of the 64 bytes
    // has its top bit set. The block holding the first non-ASCII byte is left to the 8-byte loop.
    for (; text.size() - pos >= 64; pos += 64) {
        const auto *block = reinterpret_cast<const __m128i *>(text.data() + pos);
        const __m128i any =
            _mm_or_si128(_mm_or_si128(_mm_loadu_si128(block), _mm_loadu_si128(block + 1)),
                         _mm_or_si128(_mm_loadu_si128(block + 2), _mm_loadu_si128(block + 3)));
        if (_mm_movemask_epi8(any) != 0) {
            break;
        }
    }
#endif
    // Stops at the word holding a high bit, so up to seven ASCII bytes and any tail under eight
    // bytes are left for the caller to step through.
    for (; text.size() - pos >= 8; pos += 8) {
        std::uint64_t word = 0;
        std::memcpy(&word, text.data() + pos, sizeof word);
        if ((word & 0x8080808080808080ULL) != 0) {
            break;
        }
    }
    return pos;
}

} // namespace

bool is_valid_utf8(std::string_view text)
{
    // Planning documents are mostly ASCII: runs of it are skipped many bytes at a time.
    std::size_t pos = ascii_prefix(text);
    while (pos < text.size()) {
        if (static_cast<unsigned char>(text[pos]) < 0x80) {
            ++pos;
            continue;
        }
        std::size_t bad = 0;
        char32_t cp = 0;
        const std::size_t length = sequence_length(text, pos, bad, cp);
        if (length == 0) {
            return false;
        }
        pos += length;
        // After each multibyte sequence the next ASCII run is skipped again, so mixed text still
        // moves mostly in blocks.
        pos += ascii_prefix(text.substr(pos));
    }
    return true;
}

char32_t next_code_point(std::string_view text, std::size_t &pos)
{
    std::size_t bad = 0;
    char32_t cp = 0;
    const std::size_t length = sequence_length(text, pos, bad, cp);
    if (length == 0) {
        pos += bad;
        return k_replacement;
    }
    pos += length;
    return cp;
}

std::string lossy_utf8(std::string_view text)
{
    if (is_valid_utf8(text)) {
        return std::string(text);
    }
    std::string out;
    out.reserve(text.size() + 8);
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = next_code_point(text, pos);
        // A U+FFFD decoded from a well-formed EF BF BD is copied as it stands; only a bad subpart
        // gets a new one: "a\xFFb" gives "a\xEF\xBF\xBDb".
        if (cp == k_replacement && text.substr(start, pos - start) != "\xEF\xBF\xBD") {
            append_utf8(out, k_replacement);
        } else {
            out.append(text.substr(start, pos - start));
        }
    }
    return out;
}

void append_utf8(std::string &out, char32_t cp)
{
    // The branch follows how many bits `cp` needs (7, 11, 16 or up to 21): U+20AC gives E2 82 AC.
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

std::string to_lower(std::string_view text)
{
    return map_case(text, u_strToLower);
}

std::string to_upper(std::string_view text)
{
    return map_case(text, u_strToUpper);
}

bool is_white_space(char32_t cp)
{
    return u_isUWhiteSpace(static_cast<UChar32>(cp)) != 0;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    // Takes leading code points while they are White_Space; stepping with `next` leaves the first
    // non-space code point unconsumed.
    while (begin < text.size()) {
        std::size_t next = begin;
        if (!is_white_space(next_code_point(text, next))) {
            break;
        }
        begin = next;
    }
    std::size_t end = begin;
    // `end` tracks the end of the last non-space code point, so trailing spaces fall outside. Bad
    // bytes decode as U+FFFD, which is not White_Space, so they are kept. All-space text gives an
    // empty view at `begin`.
    for (std::size_t pos = begin; pos < text.size();) {
        if (!is_white_space(next_code_point(text, pos))) {
            end = pos;
        }
    }
    return text.substr(begin, end - begin);
}

int char_width(char32_t cp)
{
    return utf8proc_charwidth(static_cast<utf8proc_int32_t>(cp));
}

} // namespace vrw::unicode

/*
 * Turns raw terminal input bytes into key events. `decode_key` dispatches on the first byte:
 * ESC-led input goes to `decode_escape`, which sends `ESC [` to `decode_csi`, reads `ESC O`
 * through `arrow`, and otherwise decodes the next key with Alt added; bytes from 0x80 go to
 * `decode_utf8`. `KeyDecoder::feed` runs `decode_key` over the unread bytes kept in `m_pending`
 * and stops at an incomplete result, so the remainder waits for the next read. When a decoded
 * sequence equals the paste start mark, it switches to `skip_paste`, whose `m_end_matched` carries
 * a partial closing mark across reads.
 */
#include "tui/toolkit/keys.hpp"

#include "platform/unicode.hpp"

#include <algorithm>

namespace vrw::tui {

namespace {

DecodedKey key(KeyCode code, std::size_t length, KeyModifiers modifiers = KeyModifiers::none)
{
    // Every decoded key is a press; `length` is how many leading bytes of the buffer it consumed.
    return DecodedKey{DecodedKey::Status::key, KeyEvent{code, 0, modifiers, KeyKind::press}, length};
}

DecodedKey character(char32_t cp, std::size_t length, KeyModifiers modifiers = KeyModifiers::none)
{
    return DecodedKey{DecodedKey::Status::key, KeyEvent{KeyCode::character, cp, modifiers, KeyKind::press},
                      length};
}

DecodedKey incomplete()
{
    // The default value has status incomplete and length 0, which `feed` takes as waiting for more
    // bytes.
    return DecodedKey{};
}

KeyCode arrow(char final)
{
    switch (final) {
    case 'A':
        return KeyCode::up;
    case 'B':
        return KeyCode::down;
    case 'C':
        return KeyCode::right;
    case 'D':
        return KeyCode::left;
    default:
        // Any other final byte, such as the '~' of ESC [ 3 ~, gives `other`, so the whole sequence
        // is swallowed as one key.
        return KeyCode::other;
    }
}

// The xterm modifier parameter: 1 + (1 for Shift, 2 for Alt, 4 for Control).
KeyModifiers xterm_modifiers(std::string_view parameters)
{
    // Only what follows the first ';' is read: for "1;5" the value is 5, so bits is 4, which is
    // Control.
    const std::size_t separator = parameters.find(';');
    if (separator == std::string_view::npos) {
        return KeyModifiers::none;
    }
    unsigned value = 0;
    for (const char c : parameters.substr(separator + 1)) {
        // A non-digit (a second ';' included) discards all modifiers; stopping once the value
        // passes 255 keeps `value` from overflowing.
        if (c < '0' || c > '9' || value > 255) {
            return KeyModifiers::none;
        }
        value = value * 10 + static_cast<unsigned>(c - '0');
    }
    // A value of 0 or 1 means no modifier; 4 gives bits 3, which is Shift and Alt.
    const unsigned bits = value > 0 ? value - 1 : 0;
    KeyModifiers modifiers = KeyModifiers::none;
    if ((bits & 1) != 0) {
        modifiers = modifiers | KeyModifiers::shift;
    }
    if ((bits & 2) != 0) {
        modifiers = modifiers | KeyModifiers::alt;
    }
    if ((bits & 4) != 0) {
        modifiers = modifiers | KeyModifiers::control;
    }
    return modifiers;
}

// Terminals send sequences of a few dozen bytes. A longer one (pasted text, say) is dropped as one key once
// this long, instead of being kept as incomplete and decoded again from its start after every read.
constexpr std::size_t k_max_sequence = 256;

// ESC [ parameters, intermediates and a final byte.
DecodedKey decode_csi(std::string_view bytes)
{
    // Scanning is capped at `k_max_sequence` bytes even when more are buffered, so `end` bounds
    // both loops.
    const std::size_t end = std::min(bytes.size(), k_max_sequence);
    // Bytes 0 and 1 are ESC and '['.
    std::size_t pos = 2;
    while (pos < end && bytes[pos] >= 0x30 && bytes[pos] <= 0x3F) {
        ++pos;
    }
    const std::string_view parameters = bytes.substr(2, pos - 2);
    while (pos < end && bytes[pos] >= 0x20 && bytes[pos] <= 0x2F) {
        ++pos;
    }
    // Running out of buffer before the cap means the final byte has not arrived yet.
    if (pos == bytes.size()) {
        return incomplete();
    }
    // The cap was reached with the sequence still open: those 256 bytes become one `other` key and
    // decoding resumes after them.
    if (pos == end) {
        return key(KeyCode::other, pos);
    }
    const char final = bytes[pos];
    if (final < 0x40 || final > 0x7E) {
        // Not a well-formed sequence: drop what was read of it; the offending byte is decoded on its own.
        return key(KeyCode::other, pos);
    }
    if (final == 'Z') {
        // ESC [ Z always reports Shift, plus any modifiers from its parameter.
        return key(KeyCode::back_tab, pos + 1, KeyModifiers::shift | xterm_modifiers(parameters));
    }
    // The final byte is consumed too; finals other than A-D give `other`.
    return key(arrow(final), pos + 1, xterm_modifiers(parameters));
}

DecodedKey decode_escape(std::string_view bytes)
{
    // A lone ESC may begin a sequence, so it stays pending until more bytes arrive or the reader
    // calls `give_up`.
    if (bytes.size() == 1) {
        return incomplete();
    }
    switch (bytes[1]) {
    case '[':
        return decode_csi(bytes);
    case 'O':
        if (bytes.size() < 3) {
            return incomplete();
        }
        // ESC O takes exactly one more byte; anything but A-D is an `other` key three bytes long.
        return key(arrow(bytes[2]), 3);
    case '\x1b':
        // Only the first ESC is consumed; the second is decoded afresh on the next pass of `feed`.
        return key(KeyCode::esc, 1);
    default:
        break;
    }
    // Any other byte is decoded on its own and gets Alt, so ESC a is Alt+a, two bytes long. An
    // incomplete rest, such as a cut-off UTF-8 character, keeps the ESC pending with it.
    DecodedKey rest = decode_key(bytes.substr(1));
    if (rest.status == DecodedKey::Status::key) {
        rest.key.modifiers = rest.key.modifiers | KeyModifiers::alt;
        rest.length += 1;
    }
    return rest;
}

DecodedKey decode_utf8(std::string_view bytes)
{
    std::size_t pos = 0;
    const char32_t cp = unicode::next_code_point(bytes, pos);
    const auto lead = static_cast<unsigned char>(bytes[0]);
    // `needed` is the length the lead byte announces: 4 from 0xF0, 3 from 0xE0, otherwise 2.
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // A replacement result counts as an error unless the input itself held an encoded U+FFFD.
    if (cp == unicode::k_replacement && bytes.substr(0, pos) != "\xEF\xBF\xBD") {
        // A sequence that was fine up to the end of the buffer may still be completed by the next read.
        const bool valid_lead = lead >= 0xC2 && lead <= 0xF4;
        // Only a prefix that uses up the whole buffer and is shorter than `needed` waits: E2 82
        // alone (needed 3) is incomplete, while a bad byte before the end is an `other` key.
        if (valid_lead && pos == bytes.size() && bytes.size() < needed) {
            return incomplete();
        }
        return key(KeyCode::other, pos);
    }
    // With a lead of 0x80 or more, this range is U+0080-U+009F, the C1 controls, reported as
    // `other` rather than as characters.
    if (cp < 0xA0) {
        return key(KeyCode::other, pos);
    }
    return character(cp, pos);
}

} // namespace

DecodedKey decode_key(std::string_view bytes)
{
    // `front()` needs a non-empty buffer; `feed` only calls this while bytes remain.
    const auto byte = static_cast<unsigned char>(bytes.front());
    switch (byte) {
    case 0x1B:
        return decode_escape(bytes);
    case '\r':
        return key(KeyCode::enter, 1);
    case '\t':
        return key(KeyCode::tab, 1);
    case 0x7F:
        return key(KeyCode::other, 1);
    case 0x00:
        // NUL is Control with a space.
        return character(U' ', 1, KeyModifiers::control);
    default:
        break;
    }
    if (byte >= 0x01 && byte <= 0x1A) {
        // 0x01-0x1A give Control+a to Control+z; 0x09 and 0x0D are taken above as Tab and Enter,
        // so LF (0x0A) is Control+j.
        return character(U'a' + (byte - 0x01), 1, KeyModifiers::control);
    }
    if (byte >= 0x1C && byte <= 0x1F) {
        // 0x1C-0x1F give Control+4 to Control+7; 0x1E, for example, is Control+6.
        return character(U'4' + (byte - 0x1C), 1, KeyModifiers::control);
    }
    if (byte < 0x80) {
        return character(byte, 1);
    }
    return decode_utf8(bytes);
}

void KeyDecoder::feed(std::string_view bytes, std::vector<KeyEvent> &keys)
{
    // A paste left open by an earlier read is skipped first; if it still has not closed, the whole
    // read belongs to it.
    if (m_in_paste) {
        bytes = skip_paste(bytes);
        if (m_in_paste) {
            return;
        }
    }
    // `m_pending` is always empty after a paste, because entering one consumes every buffered byte
    // it covers.
    m_pending.append(bytes);
    std::size_t used = 0;
    while (used < m_pending.size()) {
        const std::string_view rest = std::string_view(m_pending).substr(used);
        const DecodedKey decoded = decode_key(rest);
        // An incomplete sequence stops decoding; its bytes stay in `m_pending` for the next
        // `feed`.
        if (decoded.status == DecodedKey::Status::incomplete) {
            break;
        }
        used += decoded.length;
        // The start mark decodes as one six-byte `other` key; instead of being reported, it
        // switches to paste mode.
        if (rest.substr(0, decoded.length) == k_paste_start) {
            m_in_paste = true;
            // `skip_paste` returns the tail after the closing mark, or nothing while the paste
            // goes on, so `used` either points at that tail or covers the whole buffer.
            used = m_pending.size() - skip_paste(rest.substr(decoded.length)).size();
            continue;
        }
        keys.push_back(decoded.key);
    }
    // Only the decoded prefix is erased, which keeps a cut-off sequence at the front.
    m_pending.erase(0, used);
}

std::string_view KeyDecoder::skip_paste(std::string_view bytes)
{
    std::size_t pos = 0;
    while (pos < bytes.size()) {
        // With no partial match, skip straight to the next ESC; if there is none, the whole chunk
        // is pasted text.
        if (m_end_matched == 0) {
            pos = bytes.find(k_paste_end.front(), pos);
            if (pos == std::string_view::npos) {
                return {};
            }
        }
        // `m_end_matched` persists across calls, so a closing mark split between reads is still
        // recognised.
        if (bytes[pos] == k_paste_end[m_end_matched]) {
            ++m_end_matched;
        } else {
            // ESC appears in the closing mark only as its first byte, so a mismatch starts it over.
            m_end_matched = bytes[pos] == k_paste_end.front() ? 1 : 0;
        }
        ++pos;
        if (m_end_matched == k_paste_end.size()) {
            m_in_paste = false;
            m_end_matched = 0;
            // The returned tail is a view into `bytes`; `feed` turns its size back into an offset.
            return bytes.substr(pos);
        }
    }
    return {};
}

void KeyDecoder::give_up(std::vector<KeyEvent> &keys)
{
    // Only a lone ESC becomes a key; any other cut-off sequence is discarded.
    if (m_pending == "\x1b") {
        keys.push_back(KeyEvent{KeyCode::esc, 0, KeyModifiers::none, KeyKind::press});
    }
    m_pending.clear();
}

} // namespace vrw::tui

#pragma once

// Key presses decoded from the bytes a terminal sends in raw mode.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::tui {

enum class KeyCode {
    character, // `KeyEvent::character` holds it
    enter,
    tab,
    back_tab, // Shift+Tab
    esc,
    up,
    down,
    left,
    right,
    other, // a key this program has no use for (function keys, Home, Backspace, ...)
};

// Modifier keys held with a key, combined with `|`.
enum class KeyModifiers : std::uint8_t {
    none = 0,
    shift = 1 << 0,
    alt = 1 << 1,
    control = 1 << 2,
};

constexpr KeyModifiers operator|(KeyModifiers a, KeyModifiers b)
{
    return static_cast<KeyModifiers>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr bool has_modifier(KeyModifiers set, KeyModifiers modifier)
{
    return (static_cast<std::uint8_t>(set) & static_cast<std::uint8_t>(modifier)) != 0;
}

// Whether the key went down, repeats or went up. Plain terminal input reports presses only.
enum class KeyKind { press, repeat, release };

struct KeyEvent {
    KeyCode code = KeyCode::other;
    char32_t character = 0; // set when `code` is `KeyCode::character`
    KeyModifiers modifiers = KeyModifiers::none;
    KeyKind kind = KeyKind::press;

    bool operator==(const KeyEvent &) const = default;
};

// The outcome of decoding the start of an input buffer.
struct DecodedKey {
    enum class Status {
        key,        // `key` was read from the first `length` bytes
        incomplete, // the bytes are the start of a longer sequence: wait for more
    };
    Status status = Status::incomplete;
    KeyEvent key;
    std::size_t length = 0;
};

// Decodes the first key press in `bytes`, which must not be empty:
// - printable ASCII and UTF-8 characters are characters (ill-formed UTF-8 is one `other` key per bad
// subpart);
// - CR is Enter, tab is Tab, DEL is `other`; the other control bytes are Control with a character: 0x01-0x1A
//   the letters a-z (so LF is Control+j), 0x00 a space, 0x1C-0x1F the digits 4-7;
// - ESC alone at the end of the buffer is `incomplete`, as it may start a sequence whose rest is still on its
//   way (the reader decides when it has waited long enough to take it as Esc), and ESC ESC is Esc followed by
//   what the second ESC starts;
// - ESC [ and ESC O start a sequence: the arrows are ESC [ A-D and ESC O A-D (both cursor-key modes), with
// the
//   xterm modifier parameter when present (ESC [ 1 ; 5 A is Control+Up); ESC [ Z is back-tab (with Shift);
//   every other complete sequence is one `other` key, so none of its bytes leak out as characters;
// - ESC followed by anything else is that key with Alt added.
// A sequence cut off by the end of the buffer is `incomplete`; one that runs on for 256 bytes without its
// final byte is one `other` key of those bytes.
DecodedKey decode_key(std::string_view bytes);

// The marks a terminal in bracketed paste mode puts around pasted text.
inline constexpr std::string_view k_paste_start = "\x1b[200~";
inline constexpr std::string_view k_paste_end = "\x1b[201~";

// Decodes a terminal's input as it arrives, one read at a time. Keys are decoded with `decode_key`; a
// sequence cut off by the end of a read is kept for the next one. Pasted text (between `k_paste_start` and
// `k_paste_end`) gives no keys: it is dropped as it arrives, escape sequences in it included, however long it
// is and however the reads split it, until the closing mark; a paste never closed drops all that follows.
// What is kept between reads is at most one cut-off sequence (see `decode_key`), never pasted text.
class KeyDecoder {
  public:
    // Decodes `bytes` after what earlier reads left, appending each complete key to `keys`.
    void feed(std::string_view bytes, std::vector<KeyEvent> &keys);
    // True while a key sequence cut off by the end of a read waits for its rest.
    bool waiting() const { return !m_pending.empty(); }
    // The rest of the cut-off sequence never came: a lone ESC was the Esc key, appended to `keys`; anything
    // else is dropped.
    void give_up(std::vector<KeyEvent> &keys);

  private:
    // Drops the pasted bytes at the start of `bytes` and gives what follows the closing mark, or nothing
    // while the paste goes on.
    std::string_view skip_paste(std::string_view bytes);

    std::string m_pending;
    bool m_in_paste = false;
    std::size_t m_end_matched = 0; // how many bytes of `k_paste_end` the last bytes of a paste were
};

} // namespace vrw::tui

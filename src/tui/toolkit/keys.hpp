#pragma once

// Key presses decoded from the bytes a terminal sends in raw mode.

#include <cstddef>
#include <cstdint>
#include <string_view>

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

} // namespace vrw::tui

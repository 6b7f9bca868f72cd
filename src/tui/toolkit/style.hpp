#pragma once

// Colours, modifiers and styles of the terminal toolkit.

#include <cstdint>
#include <optional>

namespace vrw::tui {

// The terminal's 16-colour palette by index, plus the terminal's own default colour.
enum class Color : std::uint8_t {
    black = 0,
    red = 1,
    green = 2,
    yellow = 3,
    blue = 4,
    magenta = 5,
    cyan = 6,
    gray = 7,
    dark_gray = 8,
    light_red = 9,
    light_green = 10,
    light_yellow = 11,
    light_blue = 12,
    light_magenta = 13,
    light_cyan = 14,
    white = 15,
    reset = 255, // the terminal's default foreground or background
};

// A set of text attributes, combined with `|`.
enum class Modifier : std::uint8_t {
    none = 0,
    bold = 1 << 0,
    dim = 1 << 1,
    italic = 1 << 2,
    underlined = 1 << 3,
};

constexpr Modifier operator|(Modifier a, Modifier b)
{
    return static_cast<Modifier>(static_cast<std::uint8_t>(a) | static_cast<std::uint8_t>(b));
}
constexpr Modifier operator&(Modifier a, Modifier b)
{
    return static_cast<Modifier>(static_cast<std::uint8_t>(a) & static_cast<std::uint8_t>(b));
}
constexpr Modifier operator~(Modifier a)
{
    return static_cast<Modifier>(~static_cast<std::uint8_t>(a) & 0x0F);
}
// True when every modifier of `part` is in `set`.
constexpr bool contains(Modifier set, Modifier part)
{
    return (set & part) == part;
}

// A style to apply over what is already there: unset colours keep the colour underneath, modifiers are added.
// `Style(Color::cyan)`, `Style(Color::black, Color::cyan, Modifier::bold)`,
// `Style().with_modifier(Modifier::dim)`.
struct Style {
    std::optional<Color> fg;
    std::optional<Color> bg;
    Modifier add_modifier = Modifier::none;

    constexpr Style() = default;
    constexpr Style(std::optional<Color> foreground, std::optional<Color> background = std::nullopt,
                    Modifier modifier = Modifier::none)
        : fg(foreground), bg(background), add_modifier(modifier)
    {
    }

    constexpr Style with_modifier(Modifier modifier) const { return Style(fg, bg, add_modifier | modifier); }

    // `other` applied over this style: its colours win where set, the modifiers of both are kept.
    constexpr Style patch(const Style &other) const
    {
        return Style{other.fg ? other.fg : fg, other.bg ? other.bg : bg, add_modifier | other.add_modifier};
    }

    bool operator==(const Style &) const = default;
};

} // namespace vrw::tui

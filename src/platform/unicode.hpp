#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vrw::unicode {

inline constexpr char32_t k_replacement = 0xFFFD;

// True when `text` is well-formed UTF-8 (no overlong forms, surrogates or values above U+10FFFF).
bool is_valid_utf8(std::string_view text);

// `text` with every ill-formed sequence replaced by U+FFFD (one per maximal ill-formed subpart).
std::string lossy_utf8(std::string_view text);

// Decodes the code point at `pos` and advances `pos` past it. Ill-formed input gives U+FFFD and advances by
// the length of the ill-formed subpart, so the loop always ends.
char32_t next_code_point(std::string_view text, std::size_t &pos);

// Appends the UTF-8 encoding of `cp`.
void append_utf8(std::string &out, char32_t cp);

// Full Unicode case mappings of the root locale (one character may become several: 'ß' -> "SS").
std::string to_lower(std::string_view text);
std::string to_upper(std::string_view text);

// The Unicode White_Space property.
bool is_white_space(char32_t cp);

// `text` without the White_Space characters at either end.
std::string_view trim_white_space(std::string_view text);

// Columns that `cp` takes in a terminal: 0 for combining marks, 2 for wide and full-width characters.
int char_width(char32_t cp);

} // namespace vrw::unicode

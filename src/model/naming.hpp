#pragma once

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vrw::model {

// The number before the first '-' of an item name: an optional '+' and one or more ASCII digits whose value
// fits in 32 bits. None for a name without '-' or with anything else before it.
std::optional<std::uint32_t> leading_item_number(std::string_view name);

// One more than the largest leading number among the folder's entries (symbolic links skipped); 1 for a
// missing or empty folder. Fails when the folder cannot be listed, or when no number is left after the
// largest.
Result<std::uint32_t> next_item_number(const fs::path &folder);

// The number in decimal, zero-padded on the left to `width` digits; longer numbers are written in full.
std::string format_item_id(std::uint64_t number, std::size_t width);

// The name trimmed and lower-cased, ASCII letters and digits kept and every run of anything else turned into
// one
// '-', with no '-' at either end. May be empty.
std::string slugify(std::string_view name);

// The words of `text` (split at white space, '-' and '_') each with its first character upper-cased, joined
// by single spaces.
std::string title_from_slug(std::string_view text);

// The word with its first character replaced by its full upper-case mapping.
std::string capitalize_word(std::string_view word);

} // namespace vrw::model

/*
 * Derives item numbers and names: the number before an entry's first '-', the next free number in
 * a folder, zero-padded ids, and slugs and titles made from free text. next_item_number lists the
 * folder once and keeps the largest leading_item_number among the entries. slugify and
 * title_from_slug step through their text one code point at a time, so a multi-byte character is
 * never cut in two.
 */
#include "model/naming.hpp"

#include "platform/error_context.hpp"
#include "platform/unicode.hpp"

#include <limits>

namespace vrw::model {

std::optional<std::uint32_t> leading_item_number(std::string_view name)
{
    const std::size_t dash = name.find('-');
    if (dash == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view digits = name.substr(0, dash);
    // One '+' may come before the digits: "+12-fix" gives 12, while "+-fix" leaves nothing and
    // gives none.
    if (!digits.empty() && digits.front() == '+') {
        digits.remove_prefix(1);
    }
    if (digits.empty()) {
        return std::nullopt;
    }
    // One pass over the digits, which tests and adds them: this runs for every entry of a listed folder,
    // where a search for characters outside a set, then a conversion, cost several times as much.
    constexpr std::uint32_t k_largest = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint32_t>(c - '0');
        // Checks the bound before multiplying, so nothing wraps: after 429496729, digit 5 gives
        // 4294967295, but for 6 the bound (4294967295-6)/10 is 429496728, below the value, so
        // none.
        if (value > (k_largest - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

Result<std::uint32_t> next_item_number(const fs::path &folder)
{
    // A missing folder is not listed at all, so the first item of a kind gets number 1.
    if (!path_exists(folder)) {
        return 1;
    }
    auto entries = list_directory(folder);
    if (!entries) {
        return fail(
            context::list_failure(std::move(entries.error()), folder, context::failed_to_inspect_file_type));
    }
    std::uint32_t largest = 0;
    for (const DirEntry &entry : *entries) {
        if (entry.type == fs::file_type::symlink) {
            continue;
        }
        // Ill-formed UTF-8 never forms digits, so the raw bytes give the same number as the lossy text.
        if (const auto number = leading_item_number(entry.name); number && *number > largest) {
            largest = *number;
        }
    }
    // Adding one to 2^32-1 would wrap to 0, so a folder holding that number fails instead.
    if (largest == std::numeric_limits<std::uint32_t>::max()) {
        return fail("No item number is left in " + display_path(folder));
    }
    return largest + 1;
}

std::string format_item_id(std::uint64_t number, std::size_t width)
{
    std::string digits = std::to_string(number);
    // Pads only when short: 7 at width 3 gives "007", 12345 at width 4 stays "12345".
    if (digits.size() < width) {
        digits.insert(0, width - digits.size(), '0');
    }
    return digits;
}

namespace {

bool is_ascii_alnum(char32_t cp)
{
    return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') || (cp >= '0' && cp <= '9');
}

} // namespace

std::string slugify(std::string_view name)
{
    // "  Fix ünïcode bug! " becomes "fix-n-code-bug": each non-ASCII character acts as a
    // separator, like the space and the '!'.
    const std::string lower = unicode::to_lower(unicode::trim_white_space(name));
    std::string slug;
    slug.reserve(lower.size());
    for (std::size_t pos = 0; pos < lower.size();) {
        const char32_t cp = unicode::next_code_point(lower, pos);
        if (is_ascii_alnum(cp)) {
            slug += static_cast<char>(cp);
        } else if (!slug.empty() && slug.back() != '-') {
            slug += '-';
        }
    }
    while (!slug.empty() && slug.back() == '-') {
        slug.pop_back();
    }
    return slug;
}

std::string capitalize_word(std::string_view word)
{
    if (word.empty()) {
        return {};
    }
    std::size_t first_end = 0;
    // first_end moves past the whole first code point, so a multi-byte first letter is upper-cased
    // as one; the rest is appended unchanged.
    unicode::next_code_point(word, first_end);
    std::string out = unicode::to_upper(word.substr(0, first_end));
    out.append(word.substr(first_end));
    return out;
}

std::string title_from_slug(std::string_view text)
{
    std::string title;
    std::size_t word_start = 0;
    // Appends the word in [word_start, word_end), with a space before every word but the first; an
    // empty span between adjacent separators adds nothing.
    const auto flush = [&](std::size_t word_end) {
        if (word_end > word_start) {
            if (!title.empty()) {
                title += ' ';
            }
            title += capitalize_word(text.substr(word_start, word_end - word_start));
        }
    };
    for (std::size_t pos = 0; pos < text.size();) {
        const std::size_t start = pos;
        const char32_t cp = unicode::next_code_point(text, pos);
        // A separator ends the word before it and starts the next after it: "fix--login_page"
        // gives "Fix Login Page".
        if (cp == '-' || cp == '_' || unicode::is_white_space(cp)) {
            flush(start);
            word_start = pos;
        }
    }
    flush(text.size());
    return title;
}

} // namespace vrw::model

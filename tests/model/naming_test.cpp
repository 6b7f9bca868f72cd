/*
 * Checks the naming helpers: slugify and title_from_slug on the same inputs, zero-padded item ids,
 * the leading number parsed from an entry name, and the next free number in a folder. The folder
 * tests create real entries with test::TempDir, so they show which entries next_item_number
 * counts.
 */
#include "model/naming.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::model {
namespace {

struct NameCase {
    const char *name;
    const char *slug;
    const char *title;
};

TEST(Naming, SlugsAndTitles)
{
    // Slugs are lower-case ASCII words joined by single hyphens. Any character that does not
    // lower-case to an ASCII letter or digit acts as a separator, and separators at either end
    // vanish. Titles turn '-' and '_' runs into spaces and upper-case each word's first letter,
    // leaving the rest as written ("mcDonald" gives "McDonald").
    const NameCase cases[] = {
        {"Hello World", "hello-world", "Hello World"},
        {"  API Gen2: Auth!  ", "api-gen2-auth", "API Gen2: Auth!"},
        {"a__b--c", "a-b-c", "A B C"},
        {"\xC3\x9Cn\xC3\xAF"
         "code",
         "n-code",
         "\xC3\x9Cn\xC3\xAF"
         "code"},
        {"fix: login", "fix-login", "Fix: Login"},
        {"mcDonald", "mcdonald", "McDonald"},
        {"\xC3\x9Fig", "ig", "SSig"},
        {"---", "", ""},
        {"\xE4\xB8\xAD\xE6\x96\x87", "", "\xE4\xB8\xAD\xE6\x96\x87"},
        {"api gen2_auth flow", "api-gen2-auth-flow", "Api Gen2 Auth Flow"},
        {"\xE2\x84\xAA"
         "elvin",
         "kelvin",
         "\xE2\x84\xAA"
         "elvin"},                                           // Kelvin sign lower-cases to 'k'
        {"\xC4\xB0stanbul", "i-stanbul", "\xC4\xB0stanbul"}, // U+0130 lower-cases to i + U+0307
        {"\xC2\xA0x\xE2\x80\x83y\xC2\xA0", "x-y", "X Y"},    // Unicode white space trims and splits
        {"", "", ""},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(slugify(c.name), c.slug) << c.name;
        EXPECT_EQ(title_from_slug(c.name), c.title) << c.name;
    }
}

TEST(Naming, ItemIds)
{
    // Width is a minimum only: 1000 at width 3 keeps all four digits.
    EXPECT_EQ(format_item_id(1, 3), "001");
    EXPECT_EQ(format_item_id(1, 4), "0001");
    EXPECT_EQ(format_item_id(999, 3), "999");
    EXPECT_EQ(format_item_id(1000, 3), "1000");
    EXPECT_EQ(format_item_id(0, 3), "000");
}

TEST(Naming, LeadingItemNumber)
{
    // The leading number is an optional '+', digits with any number of leading zeros, and then
    // '-'; the value must fit in 32 bits.
    EXPECT_EQ(leading_item_number("001-a"), 1u);
    EXPECT_EQ(leading_item_number("+7-x"), 7u);
    EXPECT_EQ(leading_item_number("4294967295-x"), 4294967295u);
    EXPECT_EQ(leading_item_number("0004294967295-x"), 4294967295u);
    // Rejected inputs: a hex prefix, no leading digits, a '-' sign or two signs, a leading space,
    // values past 4294967295, and digits ended by '/' or ':', the characters just below and above
    // the ASCII digits.
    for (const char *skipped : {"0x10-a", "abc-1", "-5", "plain", "4294967296-x", "42949672950-x", "++1-a",
                                "+-a", " 1-a", "1/-a", "1:-a"}) {
        EXPECT_FALSE(leading_item_number(skipped)) << skipped;
    }
}

TEST(Naming, NextItemNumberScansEveryEntryButLinks)
{
    test::TempDir dir;
    // A missing folder and an empty one both start numbering at 1.
    EXPECT_EQ(next_item_number(dir.path() / "missing"), 1u);
    EXPECT_EQ(next_item_number(dir.path()), 1u);
    // The highest counted number is 7, and it comes from a file, so files count. The link "900-x"
    // and the out-of-range "4294967296-x" are ignored, which gives 8.
    fs::create_directory(dir.path() / "001-a");
    test::write(dir.path(), "007-notes.md", "");
    test::write(dir.path(), "+3-x", "");
    test::write(dir.path(), "4294967296-x", "");
    fs::create_directory_symlink(dir.path() / "001-a", dir.path() / "900-x");
    EXPECT_EQ(next_item_number(dir.path()), 8u);
}

TEST(Naming, NextItemNumberRefusesToWrapAround)
{
    test::TempDir dir;
    // 4294967295 is the largest 32-bit number, so the call fails instead of wrapping to 0.
    test::write(dir.path(), "4294967295-last", "");
    const auto next = next_item_number(dir.path());
    ASSERT_FALSE(next);
    EXPECT_EQ(next.error().message(), "No item number is left in " + dir.path().string());
}

} // namespace
} // namespace vrw::model

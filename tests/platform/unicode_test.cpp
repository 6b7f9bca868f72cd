#include "platform/unicode.hpp"

#include <gtest/gtest.h>

#include <string>

namespace vrw::unicode {
namespace {

// Well-formed and ill-formed sequences are found wherever they stand in a long ASCII text, in or across the
// blocks that ASCII is skipped by.
TEST(Utf8, FindsEachSequenceAtEveryPositionOfALongText)
{
    struct Case {
        const char *sequence;
        bool valid;
    };
    const Case cases[] = {
        {"\xC3\xA9", true},  {"\xE4\xB8\xAD", true}, {"\xF0\x9F\x98\x80", true}, {"\xFF", false},
        {"\xC3", false},     {"\xC0\xAF", false},    {"\xED\xA0\x80", false},    {"\xF4\x90\x80\x80", false},
        {"\xE4\xB8", false},
    };
    for (const Case &c : cases) {
        for (std::size_t at = 0; at <= 160; ++at) {
            std::string text(160, 'a');
            text.insert(at, c.sequence);
            EXPECT_EQ(is_valid_utf8(text), c.valid) << testing::PrintToString(c.sequence) << " at " << at;
        }
    }
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8(std::string(1000, 'x') + "\xC3\xA9" + std::string(100, 'y') + "\xE4\xB8\xAD"));
    EXPECT_FALSE(is_valid_utf8(std::string(1000, 'x') + "\xC3\xA9" + std::string(100, 'y') + "\x80"));
}

} // namespace
} // namespace vrw::unicode

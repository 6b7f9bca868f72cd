/*
 * Checks that today_string gives four digits, two and two, joined by hyphens.
 */
#include "platform/clock.hpp"

#include <gtest/gtest.h>

#include <regex>

namespace vrw {
namespace {

TEST(Clock, TodayIsAnIsoDate)
{
    EXPECT_TRUE(std::regex_match(today_string(), std::regex(R"(\d{4}-\d{2}-\d{2})")));
}

} // namespace
} // namespace vrw

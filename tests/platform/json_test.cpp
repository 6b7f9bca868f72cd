/*
 * Checks json::parse and json::dump against fixed inputs. Parse must accept exactly one value with
 * only JSON white space around it, refuse repeated keys in any object, keep unsigned, signed and
 * floating numbers apart, and stop at json::k_max_depth levels. Dump must write compact text with
 * object keys in byte order. Each parse result is tested as a bool, dereferenced on success and
 * read through error() on failure.
 */
#include "platform/json.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

namespace vrw {
namespace {

TEST(JsonParse, OneValueThenOnlyWhiteSpace)
{
    for (const char *good : {"{\"a\":1}\n \t\r\n", " true", "[]", "\"x\"", "0", "-0", "null"}) {
        EXPECT_TRUE(json::parse(good)) << good;
    }
    // Refused: empty or blank input, anything after the value, a trailing comma, a comment, NaN, a
    // leading zero, an ill-formed byte or an unpaired surrogate escape inside a string, and bytes
    // before the value.
    for (const char *bad : {"", "  ", "{\"a\":1} x", "1 2", "{} {}", "[1,]", "/* c */ 1", "NaN", "01",
                            "\"\xff\"", "\"\\ud800\"", "\xEF\xBB\xBF{}"}) {
        EXPECT_FALSE(json::parse(bad)) << bad;
    }
    using namespace std::string_view_literals;
    // The sv literals carry the NUL inside their length; read as plain C strings they would end at
    // it, and some would then parse as valid.
    for (const auto nul : {"1\0"sv, "{}\0 x"sv, "[\0]"sv, "\"a\0\""sv}) {
        EXPECT_FALSE(json::parse(nul)); // a raw NUL is neither white space nor allowed in a string
    }
}

TEST(JsonParse, RepeatedKeysAreRefusedAtEveryLevel)
{
    EXPECT_FALSE(json::parse(R"({"a":1,"a":2})"));
    EXPECT_FALSE(json::parse(R"({"x":[{"b":1,"c":2,"b":3}]})"));
    EXPECT_FALSE(json::parse(R"({"a":{},"a":{}})"));
    // The same key in separate objects is not a repeat, so this parses and each object keeps its
    // own k.
    const auto siblings = json::parse(R"({"a":{"k":1},"b":{"k":2},"k":[{"k":3},{"k":4}]})");
    ASSERT_TRUE(siblings);
    EXPECT_EQ((*siblings)["k"][1]["k"], 4);
    EXPECT_EQ(json::parse(R"({"a":1,"a":2})").error().message(), "duplicate key \"a\"");
}

TEST(JsonParse, IntegersStayApartFromFloats)
{
    // 7 is unsigned and -3 signed; 1.0 and 1e2 are floats though whole; 2^64-1 still fits
    // uint64_t, one more does not and becomes a float; -0 stays an integer.
    const auto value = json::parse(R"([7, -3, 1.0, 1e2, 18446744073709551615, 18446744073709551616, -0])");
    ASSERT_TRUE(value);
    const auto &v = *value;
    EXPECT_TRUE(v[0].is_number_unsigned());
    EXPECT_TRUE(v[1].is_number_integer());
    EXPECT_FALSE(v[1].is_number_unsigned());
    EXPECT_TRUE(v[2].is_number_float());
    EXPECT_TRUE(v[3].is_number_float());
    EXPECT_EQ(v[4].get<std::uint64_t>(), 18446744073709551615u);
    EXPECT_TRUE(v[5].is_number_float());
    EXPECT_TRUE(v[6].is_number_integer());
}

TEST(JsonParse, NestingDepthIsCapped)
{
    const auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(json::parse(nested(json::k_max_depth)));
    EXPECT_FALSE(json::parse(nested(json::k_max_depth + 1)));
    EXPECT_FALSE(json::parse(nested(1'000'000))); // fails cleanly, without deep recursion
    std::string objects;
    // The loop runs k_max_depth + 1 times, so objects are held to the same cap as arrays.
    for (std::size_t i = 0; i <= json::k_max_depth; ++i) {
        objects += "{\"a\":";
    }
    objects += "1" + std::string(json::k_max_depth + 1, '}');
    EXPECT_FALSE(json::parse(objects));
}

TEST(JsonParse, BuildsTheWholeTree)
{
    const auto value = json::parse(R"({"b":[1,{"c":null,"d":[true,"x"]},[]],"a":{}})");
    ASSERT_TRUE(value);
    EXPECT_EQ(json::dump(*value), R"({"a":{},"b":[1,{"c":null,"d":[true,"x"]},[]]})");
}

TEST(JsonDump, CompactKeysInByteOrderUtf8Kept)
{
    json::Value body = json::Value::object();
    body["title"] = "Z\xC3\xBCrich \xE6\x97\xA5 \"q\" \n";
    body["\xC3\xA9"] = 2;
    body["Z"] = 1;
    body["a"] = nullptr;
    body["sub_issue_id"] = std::uint64_t{42};
    // Z sorts first and the key starting with 0xC3 last, as bytes above ASCII compare higher;
    // quote and newline are escaped, multi-byte text is written unchanged.
    EXPECT_EQ(json::dump(body), "{\"Z\":1,\"a\":null,\"sub_issue_id\":42,"
                                "\"title\":\"Z\xC3\xBCrich \xE6\x97\xA5 \\\"q\\\" \\n\",\"\xC3\xA9\":2}");
    // An ill-formed byte is replaced by a three-byte sequence rather than refused.
    EXPECT_EQ(json::dump(json::Value("a\xff")), "\"a\xEF\xBF\xBD\"");
}

} // namespace
} // namespace vrw

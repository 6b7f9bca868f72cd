/*
 * Holds the fast JSON readers to the full library. parse_outline reads only down to a given depth,
 * keeping deeper containers empty, yet refuses every text the whole reading refuses, with the same
 * message. parse_kinds reports the top value's kind and, for an object, each member's kind.
 * detail::parse_fast takes only part of the grammar and must read alike to detail::parse_full
 * whatever it takes. Randomly built texts then check all of these against each other, using
 * json_same and json_cut from the fuzz checks.
 */
#include "../../fuzz/checks.hpp"
#include "platform/json.hpp"

#include <gtest/gtest.h>

#include <array>
#include <nlohmann/json.hpp>
#include <random>
#include <string>

namespace vrw::json {
namespace {

using fuzz::json_cut;
using fuzz::json_same;

TEST(JsonFast, OutlineStillRefusesWhatItDoesNotKeep)
{
    // A repeated key, an ill-formed string and nesting beyond the limit, all below the kept level.
    const std::string deep = "{\"a\": " + std::string(200, '[') + std::string(200, ']') + "}";
    // Objects of few keys and of many, which are checked for a repeat in different ways.
    const auto object_of = [](int keys, const std::string &last) {
        // object_of(6, "k") gives {"a": {"k0": 0, ..., "k5": 5, "k": 0}}, so the last key repeats
        // an earlier one only when `last` names one.
        std::string text = "{\"a\": {";
        for (int i = 0; i < keys; ++i) {
            text += "\"k" + std::to_string(i) + "\": " + std::to_string(i) + ", ";
        }
        return text + "\"" + last + "\": 0}}";
    };
    // "k" matches no earlier key, so both sizes are accepted even though the inner object lies
    // below the kept level.
    EXPECT_TRUE(parse_outline(object_of(6, "k"), 1));
    EXPECT_TRUE(parse_outline(object_of(40, "k"), 1));
    // The refused texts are a key repeated through an escape, an ill-formed string, the deep
    // nesting, and repeats of the first and last key in objects of six and of forty keys.
    for (const std::string &text :
         {std::string("{\"a\": {\"b\": 1, \"\\u0062\": 2}}"), std::string("[[\"\xff\"]]"), deep,
          object_of(6, "k0"), object_of(6, "k5"), object_of(40, "k3"), object_of(40, "k39")}) {
        const auto outline = parse_outline(text, 1);
        ASSERT_FALSE(outline) << text;
        // The refusal must be worded exactly as the full parse words it.
        EXPECT_EQ(outline.error().message(), parse(text).error().message());
    }
    // At depth 2 the array under "a" keeps its scalar 1, but the object inside it, one level
    // further down, is kept empty, so {"b": {}} becomes {}.
    EXPECT_EQ(parse_outline("{\"a\": [1, {\"b\": {}}], \"c\": \"d\"}", 2).value().dump(),
              "{\"a\":[1,{}],\"c\":\"d\"}");
}

// The kinds at the top, whichever reader takes the text (a fraction leaves it to the library).
TEST(JsonFast, KindsAtTheTop)
{
    // The loop runs once with "n" as -1 and once as -1.5, so the member kinds are checked on each
    // reading path.
    for (const std::string fraction : {"", ".5"}) {
        const std::string text = "{\"type\": [], \"title\": \"t\", \"n\": -1" + fraction +
                                 ", \"o\": {\"a\": {}}, \"z\": null, \"b\": true}";
        const Kinds kinds = parse_kinds(text).value();
        EXPECT_EQ(kinds.kind, Kind::object);
        EXPECT_EQ(kinds.members.size(), 6u);
        const std::pair<const char *, std::optional<Kind>> members[] = {
            {"type", Kind::array}, {"title", Kind::string}, {"n", Kind::number}, {"o", Kind::object},
            {"z", Kind::null},     {"b", Kind::boolean},    {"a", std::nullopt}, {"", std::nullopt},
        };
        for (const auto &[key, kind] : members) {
            EXPECT_EQ(kinds.member(key), kind) << key << " in " << text;
        }
    }
    // A non-object top has no members listed, even when the array holds an object.
    EXPECT_EQ(parse_kinds(" [{\"a\": 1}] ").value(), (Kinds{Kind::array, {}}));
    EXPECT_EQ(parse_kinds("false").value(), (Kinds{Kind::boolean, {}}));
    // A repeated key, a repeat inside a nested object, trailing text and an empty text must fail
    // with the full parser's message.
    for (const char *text :
         {"{\"a\": 1, \"a\": 2}", "{\"a\": {\"b\": 1, \"\\u0062\": 2}}", "{\"a\": 1} x", ""}) {
        const auto kinds = parse_kinds(text);
        ASSERT_FALSE(kinds) << text;
        EXPECT_EQ(kinds.error().message(), parse(text).error().message()) << text;
    }
}

TEST(JsonFast, ReadsSchemasAsTheLibraryDoes)
{
    // The texts cover the ends of the 64-bit integer ranges, negative zero, every simple escape, a
    // surrogate pair and raw multi-byte characters.
    const char *texts[] = {
        "{\n  \"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n  \"title\": \"Order Line\",\n"
        "  \"type\": \"object\",\n  \"properties\": {},\n  \"additionalProperties\": false\n}\n",
        "true",
        " [1, -2, 0, -0, 18446744073709551615, -9223372036854775808, null, false, [], {}, [[]]] ",
        "{\"a\\\"\\\\\\/\\b\\f\\n\\r\\t\": \"\\u00e9\\u4e2d\\ud83d\\ude00 é 中 😀\", \"\": \"\"}",
        "{\"enum\": [\"created\", \"updated\"], \"required\": [\"id\"], \"minLength\": 1}",
    };
    for (const char *text : texts) {
        // parse_fast must accept each of these, and parse_full must read them into a value
        // json_same holds equal.
        const auto fast = detail::parse_fast(text);
        ASSERT_TRUE(fast) << text;
        auto full = detail::parse_full(text);
        ASSERT_TRUE(full) << text;
        EXPECT_TRUE(json_same(*fast, *full)) << text << "\n" << fast->dump() << "\n" << full->dump();
    }
}

TEST(JsonFast, LeavesNumbersItDoesNotTakeAndErrorsToTheLibrary)
{
    // parse_fast must refuse each text: fractions and exponents, integers one past either 64-bit
    // end, malformed numbers and literals, repeated keys, trailing commas, bad escapes and lone
    // surrogates, raw control and ill-formed bytes in strings, bytes before the value and a second
    // value.
    const char *texts[] = {
        "",
        "1.5",
        "1e3",
        "-0.0",
        "18446744073709551616",
        "-9223372036854775809",
        "01",
        "-",
        "+1",
        "{\"a\": 1, \"a\": 2}",
        "{\"a\": 1,}",
        "[1,]",
        "[1 2]",
        "{a: 1}",
        "'a'",
        "\"\\x\"",
        "\"\\ud800\"",
        "\"\\udc00\"",
        "\"\\ud800\\u0041\"",
        "\"\t\"",
        "\"\xff\"",
        "\"\xed\xa0\x80\"",
        "\xEF\xBB\xBF{}",
        "{} {}",
        "nul",
        "truex",
        "\"abc",
    };
    for (const char *text : texts) {
        EXPECT_FALSE(detail::parse_fast(text)) << text;
    }
    // Sixty-five nested arrays are more than parse_fast takes.
    std::string deep(65, '[');
    deep += std::string(65, ']');
    EXPECT_FALSE(detail::parse_fast(deep));
}

// Texts built from fragments on the borders of the grammar: whatever the fast reader accepts, the library
// reads alike.
TEST(JsonFast, AgreesWithTheLibraryOnGeneratedTexts)
{
    // Fragments that are invalid on their own, such as "01", "tru", a bare space or comma, make
    // many built texts ill-formed, so refusals get compared too.
    const std::array<std::string_view, 30> scalars = {"0",
                                                      "-0",
                                                      "7",
                                                      "-12",
                                                      "01",
                                                      "1.5",
                                                      "1e2",
                                                      "true",
                                                      "false",
                                                      "null",
                                                      "\"a\"",
                                                      "\"\"",
                                                      "\"\\n\"",
                                                      "\"é\"",
                                                      "\"\\u00e9\"",
                                                      "\"\\ud83d\\ude00\"",
                                                      "\"\\ud800\"",
                                                      "\"\t\"",
                                                      "\"\\q\"",
                                                      "\"\xff\"",
                                                      "18446744073709551615",
                                                      "18446744073709551616",
                                                      "-9223372036854775808",
                                                      "tru",
                                                      "nul",
                                                      "-",
                                                      "\"a\\\"b\"",
                                                      "\"/\"",
                                                      " ",
                                                      ","};
    // The bare a is an unquoted key, and the escaped key repeats "a", so some objects are refused
    // for a repeat.
    const std::array<std::string_view, 6> keys = {"\"a\"",       "\"b\"", "\"\"",
                                                  "\"\\u0061\"", "a",     "\"$schema\""};
    // A fixed seed makes every run build the same texts, so a failure repeats with the same text.
    std::mt19937 random(20250307);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    // One call in four adds a single whitespace character, picked from four.
    const auto space = [&] { return pick(4) == 0 ? std::string(" \n\t\r").substr(pick(4), 1) : ""; };
    const auto value = [&](auto &self, int depth) -> std::string {
        // Below depth 3, pick(4) gives 1 for an array, 2 for an object and 0 or 3 for a scalar; at
        // depth 3 it is always a scalar, so containers nest at most three deep.
        switch (depth < 3 ? pick(4) : 0) {
        case 1: {
            std::string text = "[" + space();
            for (std::size_t n = pick(4); n > 0; --n) {
                // Every element but the last gets a comma, and the last gets a stray one in one
                // case of ten, making the text ill-formed.
                text += self(self, depth + 1) + (n > 1 || pick(10) == 0 ? "," : "") + space();
            }
            return text + "]";
        }
        case 2: {
            std::string text = "{" + space();
            for (std::size_t n = pick(4); n > 0; --n) {
                text += std::string(keys[pick(keys.size())]) + space() + ":" + space() +
                        self(self, depth + 1) + (n > 1 || pick(10) == 0 ? "," : "") + space();
            }
            return text + "}";
        }
        default:
            return std::string(scalars[pick(scalars.size())]);
        }
    };
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        const std::string text = space() + value(value, 0) + space();
        // An outline accepts and refuses what the whole reading does, and is the whole value cut short; the
        // one-pass reader takes the same texts at every depth.
        const auto whole = parse(text);
        const auto kinds = parse_kinds(text);
        // parse_kinds must accept exactly the texts parse accepts.
        ASSERT_EQ(kinds.has_value(), whole.has_value()) << text;
        if (whole) {
            // On success the kinds must equal those taken from the whole value.
            ASSERT_EQ(*kinds, kinds_of(*whole)) << text;
        } else {
            ASSERT_EQ(kinds.error().message(), whole.error().message()) << text;
        }
        for (const std::size_t depth : {1, 2}) {
            const auto outline = parse_outline(text, depth);
            ASSERT_EQ(outline.has_value(), whole.has_value()) << text;
            if (whole) {
                // The outline must equal the whole value cut at the same depth.
                ASSERT_TRUE(json_same(*outline, json_cut(*whole, depth))) << text << " at depth " << depth;
            } else {
                ASSERT_EQ(outline.error().message(), whole.error().message()) << text;
            }
            // A depth limit must not change what parse_fast accepts.
            ASSERT_EQ(detail::parse_fast(text, depth).has_value(), detail::parse_fast(text).has_value())
                << text;
        }
        const auto fast = detail::parse_fast(text);
        if (!fast) {
            // Texts parse_fast refuses are left to the library, so there is nothing to compare.
            continue;
        }
        ++accepted;
        auto full = detail::parse_full(text);
        ASSERT_TRUE(full) << text << "\n" << full.error().message();
        ASSERT_TRUE(json_same(*fast, *full)) << text;
    }
    // Requiring more than 2000 accepted texts out of 20000 keeps the comparison from passing with
    // almost no texts taken.
    EXPECT_GT(accepted, 2000);
}

} // namespace
} // namespace vrw::json

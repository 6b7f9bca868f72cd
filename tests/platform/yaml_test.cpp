/*
 * Tests the YAML reader and writer through `parse`, `parse_with_styles`, `emit`,
 * `yaml_scalar_text` and the `Value` accessors, with `detail::parse_subset` and
 * `detail::parse_full` as the two readers behind `parse`. Most tests check a round trip: a value
 * is emitted, read back with `parse_one` and compared with `==`, so the writer and the reader
 * check each other. `parse_one` and `emit_ok` record a failure and return an empty result, so one
 * bad case does not stop the rest of a table. One test starts `python3` through `run_process` and
 * needs PyYAML installed.
 */
#include "platform/process.hpp"
#include "platform/yaml.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace vrw::yaml {
namespace {

// Builds a string `Value`, which keeps the case tables short.
Value str(const char *text)
{
    return Value::string(text);
}

// Expects exactly one document. On a parse error or an empty stream it records a failure and
// returns a default `Value`, the same value the tables use for null. A null case can still match
// that fallback, but the test has already failed by then.
Value parse_one(std::string_view text)
{
    auto parsed = parse(text);
    EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().message());
    EXPECT_TRUE(parsed && *parsed) << text;
    return parsed && *parsed ? **parsed : Value();
}

// Returns the emitted text, or an empty string after recording the error, so callers can go on
// comparing.
std::string emit_ok(const Value &value)
{
    auto text = emit(value);
    EXPECT_TRUE(text) << (text ? "" : text.error().message());
    return text ? *text : std::string();
}

// The prefix that "!!" stands for: "!!binary" below reads as this prefix plus "binary", and a tag
// with this prefix is written back as "!!x".
constexpr const char *k_core = "tag:yaml.org,2002:";

// One typing case: the source text and the `Value` that `parse` must produce for it.
struct TypingCase {
    const char *text;
    Value expected;
};

// Only the spellings the core schema lists are typed, so "nUll", "tRue", "0O17" and "0b11" stay
// strings. Integers go to the smallest kind that holds them. "9223372036854775808" is one past the
// int64 maximum and becomes unsigned. "18446744073709551616" is one past the uint64 maximum and
// becomes a big integer that keeps its digits. Octal works as 0o17 = 1·8 + 7 = 15. A core tag
// types a quoted scalar ("!!int \"12\"" gives 12), while the non-specific "!" gives a string.
TEST(Yaml, TypesScalarsByTheCoreSchema)
{
    // Builds an integer too large for 64 bits from its written digits, sign and base prefix
    // included.
    const auto big = [](const char *text) { return Value::big_integer(text); };
    const TypingCase cases[] = {
        {"~", Value()},
        {"null", Value()},
        {"Null", Value()},
        {"NULL", Value()},
        {"nUll", str("nUll")},
        {"true", Value::boolean(true)},
        {"True", Value::boolean(true)},
        {"TRUE", Value::boolean(true)},
        {"False", Value::boolean(false)},
        {"yes", str("yes")},
        {"tRue", str("tRue")},
        {"0", Value::integer(0)},
        {"010", Value::integer(10)},
        {"+4", Value::integer(4)},
        {"-0", Value::integer(0)},
        {"-17", Value::integer(-17)},
        {"20240101", Value::integer(20240101)},
        {"0o17", Value::integer(15)},
        {"0x1F", Value::integer(31)},
        {"0xff", Value::integer(255)},
        {"0O17", str("0O17")},
        {"0X1F", str("0X1F")},
        {"-0x1", str("-0x1")},
        {"+0o7", str("+0o7")},
        {"0b11", str("0b11")},
        {"1_000", str("1_000")},
        {"9223372036854775807", Value::integer(std::numeric_limits<std::int64_t>::max())},
        {"-9223372036854775808", Value::integer(std::numeric_limits<std::int64_t>::min())},
        {"9223372036854775808", Value::unsigned_integer(9223372036854775808ULL)},
        {"18446744073709551615", Value::unsigned_integer(std::numeric_limits<std::uint64_t>::max())},
        {"18446744073709551616", big("18446744073709551616")},
        {"-9223372036854775809", big("-9223372036854775809")},
        {"0x10000000000000000", big("0x10000000000000000")},
        {"0o2000000000000000000000", big("0o2000000000000000000000")},
        {"1.5", Value::floating(1.5)},
        {"1.", Value::floating(1.0)},
        {".5", Value::floating(0.5)},
        {"-.5e-1", Value::floating(-0.05)},
        {"1e3", Value::floating(1000.0)},
        {"1E+3", Value::floating(1000.0)},
        {"1e400", Value::floating(std::numeric_limits<double>::infinity())},
        {".inf", Value::floating(std::numeric_limits<double>::infinity())},
        {"-.Inf", Value::floating(-std::numeric_limits<double>::infinity())},
        {"+.INF", Value::floating(std::numeric_limits<double>::infinity())},
        {".NaN", Value::floating(std::numeric_limits<double>::quiet_NaN())},
        {"-.nan", str("-.nan")},
        {".", str(".")},
        {"e3", str("e3")},
        {"3.1.1", str("3.1.1")},
        {"2024-01-01", str("2024-01-01")},
        {"'1'", str("1")},
        {"\"true\"", str("true")},
        {"''", str("")},
        {"|\n  x\n", str("x\n")},
        {">\n  a\n  b\n", str("a b\n")},
        {"! 5", str("5")},
        {"!!str 5", str("5")},
        {"!!int \"12\"", Value::integer(12)},
        {"!!int 0x10", Value::integer(16)},
        {"!!int 18446744073709551616", big("18446744073709551616")},
        {"!!float 18446744073709551616", Value::floating(18446744073709551616.0)},
        {"!!float 1", Value::floating(1.0)},
        {"!!float '.inf'", Value::floating(std::numeric_limits<double>::infinity())},
        {"!!bool FALSE", Value::boolean(false)},
        {"!!null ''", Value()},
        {"!foo 5", Value::tagged("!foo", Value::integer(5))},
        {"!foo \"5\"", Value::tagged("!foo", str("5"))},
        {"!<tag:example.com,2000:x> y", Value::tagged("tag:example.com,2000:x", str("y"))},
        {"%TAG !e! tag:example.com,2000:\n---\n!e!x y", Value::tagged("tag:example.com,2000:x", str("y"))},
        {"!!binary aGk=", Value::tagged(std::string(k_core) + "binary", str("aGk="))},
        {"!foo [1]", Value::tagged("!foo", Value::sequence({Value::integer(1)}))},
        {"!!seq [1]", Value::sequence({Value::integer(1)})},
        {"! [1]", Value::sequence({Value::integer(1)})},
        {"!!map {a: }", Value::mapping({{str("a"), Value()}})},
        {"{a: 1, b: [x, 'y'], c: {}}", Value::mapping({{str("a"), Value::integer(1)},
                                                       {str("b"), Value::sequence({str("x"), str("y")})},
                                                       {str("c"), Value::mapping({})}})},
        {"---\n", Value()},
        {"a: 1\n...\n", Value::mapping({{str("a"), Value::integer(1)}})},
        {"<<: 1", Value::mapping({{str("<<"), Value::integer(1)}})},
        {"a: x\n!t a: y", Value::mapping({{str("a"), str("x")}, {Value::tagged("!t", str("a")), str("y")}})},
    };
    // `parse_one` already records a parse failure; this line adds the typing check.
    for (const auto &c : cases) {
        EXPECT_EQ(parse_one(c.text), c.expected) << c.text;
    }
}

// An empty stream is a success that holds no document. The outer result must be set and the inner
// optional empty, and whitespace or comments alone count as empty.
TEST(Yaml, EmptyStreamsGiveNoDocument)
{
    for (const char *text : {"", "\n\n", "# only a comment\n\n# another\n", "   "}) {
        auto parsed = parse(text);
        ASSERT_TRUE(parsed) << text;
        EXPECT_FALSE(*parsed) << text;
    }
}

// `parse_with_styles` keeps each scalar's style and source text, and these take no part in `==`.
TEST(Yaml, KeepsHowEachScalarWasWritten)
{
    struct Case {
        const char *text; // the last entry's value is looked at, through its tag
        ScalarStyle style;
        const char *source;
    };
    const Case cases[] = {
        {"a: 1.50", ScalarStyle::plain, "1.50"},
        {"a: 0x1F  # hex", ScalarStyle::plain, "0x1F"},
        {"a: ~", ScalarStyle::plain, "~"},
        {"a:", ScalarStyle::plain, ""},
        {"a: !!str true", ScalarStyle::plain, "true"},
        {"a: !t 12", ScalarStyle::plain, "12"},
        {"a: !!null", ScalarStyle::plain, ""},
        {"a: 'it''s'", ScalarStyle::single_quoted, "it's"},
        {"a: \"x\\ty\"", ScalarStyle::double_quoted, "x\ty"},
        {"a: |\n  one\n  two\n", ScalarStyle::literal, "one\ntwo\n"},
        {"a: >\n  one\n  two\n", ScalarStyle::folded, "one two\n"},
        {"a: &x 007\nb: [*x]\nc: *x", ScalarStyle::plain, "007"},
    };
    // In the alias case the last value is `*x`, and it reports the style and source "007" of the
    // anchored node.
    for (const Case &c : cases) {
        auto styled = parse_with_styles(c.text);
        ASSERT_TRUE(styled && *styled) << c.text;
        // The last entry's value, with every tag layer removed, because style lives on the scalar
        // under the tag.
        const Value &value = (*styled)->as_mapping().back().second.untagged();
        EXPECT_EQ(value.style(), c.style) << c.text;
        EXPECT_EQ(value.source_text(), c.source) << c.text;
        // The same value as `parse` gives: how a scalar was written does not count in comparing.
        EXPECT_EQ(**styled, parse_one(c.text)) << c.text;
    }
    // Keys keep their style too.
    const Value keyed = **parse_with_styles("\"k\": 1\n");
    EXPECT_EQ(keyed.as_mapping().front().first.style(), ScalarStyle::double_quoted);
    // Plain `parse` does not record style, so its scalars report `unknown`.
    EXPECT_EQ(parse_one("a: 1.50").as_mapping().front().second.style(), ScalarStyle::unknown);
    // Every failure must give the same message as `parse`, whether it is a syntax error, a
    // repeated key, an unknown alias or a bad core tag.
    for (const char *broken : {"a: 1\na: 2", "*x", "!!int abc", "a: [1"}) {
        auto styled = parse_with_styles(broken);
        ASSERT_FALSE(styled) << broken;
        EXPECT_EQ(styled.error().message(), parse(broken).error().message()) << broken;
    }
}

// Every text must fail with a non-empty message. The cases cover syntax, a second document,
// repeated keys compared as typed values, core tags whose scalar does not fit, an unsupported
// version and bytes that are not UTF-8.
TEST(Yaml, RefusesBrokenDocuments)
{
    const char *cases[] = {
        "a: [1",                // syntax
        "a: b: c",              // syntax
        "\t- a",                // tab indentation
        "a: 1\n---\nb: 2",      // second document
        "---\n---\n",           // second, empty, document
        "a: 1\na: 2",           // repeated key
        "~: 1\nnull: 2",        // repeated key, compared as values
        "1: a\n0x1: b",         // repeated key, compared as values
        "[1, 2]: a\n[1, 2]: b", // repeated complex key
        "*x",                   // unknown alias
        "&a [*a]",              // alias to itself, unknown while it is being read
        "!!int abc",            // scalars that do not fit their core tag
        "!!int 1.5",            //
        "!!int 1e3",            //
        "!!bool yes",           //
        "!!null 0",             //
        "!!float abc",          //
        "!!seq a",              //
        "!!map [1]",            //
        "!!str [1]",            //
        "%YAML 1.3\n---\na",    // unsupported version
        "a: \"\xff\"",          // not UTF-8
    };
    // A missing message would leave callers nothing to report.
    for (const char *text : cases) {
        auto parsed = parse(text);
        ASSERT_FALSE(parsed) << text;
        EXPECT_FALSE(parsed.error().message().empty()) << text;
    }
}

// Aliases are expanded into full copies, and the expansion is limited both by node count and by
// the scalar bytes the copies add.
TEST(Yaml, ExpandsAliasesWithinABudget)
{
    // Both aliases must come back equal to the anchored mapping.
    const Value doc = parse_one("a: &x {k: [1, 2]}\nb: *x\nc: *x\n");
    const Mapping &entries = doc.as_mapping();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[1].second, entries[0].second);
    EXPECT_EQ(entries[2].second,
              Value::mapping({{str("k"), Value::sequence({Value::integer(1), Value::integer(2)})}}));

    // Nine levels of nine aliases: 9^9 nodes once expanded.
    std::string bomb = "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    // Builds levels 'b' to 'i', each a list of nine aliases to the level before it. Over 'a''s
    // nine strings that is nine levels of fan-out, 9^9 = 387,420,489 leaves once expanded.
    for (char level = 'b'; level <= 'i'; ++level) {
        // The previous level's anchor name. `level - 1` is an int, so it is cast back to char.
        const char prev = static_cast<char>(level - 1);
        bomb += std::string(1, level) + ": &" + level + " [";
        for (int i = 0; i < 9; ++i) {
            bomb += std::string(i == 0 ? "" : ",") + "*" + prev;
        }
        bomb += "]\n";
    }
    // Refused by the node budget, although the text itself is small.
    EXPECT_FALSE(parse(bomb));

    // Aliases may add 4,000,000 bytes of scalar text to a small document, and 16 times the document's size
    // to a large one; above that the document is refused whatever its node count.
    const auto aliased = [](std::size_t length, std::size_t copies) {
        // Anchors a plain scalar of `length` bytes, then lists `copies` aliases to it in one flow
        // sequence.
        std::string text = "a: &a " + std::string(length, 'x') + "\nb: [*a";
        for (std::size_t i = 1; i < copies; ++i) {
            text += ",*a";
        }
        return text + "]\n";
    };
    // 1,000 × 4,000 = 4,000,000 added bytes, exactly the allowance, is accepted. One more copy
    // goes over.
    EXPECT_TRUE(parse(aliased(1'000, 4'000)));
    const auto refused = parse(aliased(1'000, 4'001));
    ASSERT_FALSE(refused);
    // The column is the '*' of the alias that goes over. "b: [*a" takes six columns, the next
    // 3,999 ",*a" end at column 12,003, and the 4,001st alias's '*' stands at 12,005.
    EXPECT_EQ(refused.error().message(), "aliases expand to more than 4000000 bytes at line 2, column 12005");
    // With a 1,000,000-byte scalar the document is a little over 1,000,000 bytes. Sixteen copies
    // fit within 16 times its size, and seventeen, 17,000,000 bytes, do not.
    EXPECT_TRUE(parse(aliased(1'000'000, 16)));
    EXPECT_FALSE(parse(aliased(1'000'000, 17)));
    // Keys and tagged or nested scalars count alike.
    std::string keyed = "a: &a\n  ? " + std::string(300'000, 'k') + "\n  : !t [v]\nb: [*a";
    for (int i = 1; i < 20; ++i) {
        keyed += ",*a";
    }
    EXPECT_FALSE(parse(keyed + "]\n"));
}

// Nesting is capped for all collections, with a lower cap for flow collections.
TEST(Yaml, CapsNestingDepth)
{
    // Block sequences nested on one line ("- - - x"), and flow sequences.
    const auto block = [](std::size_t levels) {
        std::string text;
        for (std::size_t i = 0; i < levels; ++i) {
            text += "- ";
        }
        return text + "x\n";
    };
    const auto flow = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    // Unclosed openers that run deep are refused by the cap as well as for their syntax.
    EXPECT_FALSE(parse(std::string(100'000, '[')));
    EXPECT_FALSE(parse(flow(100'000)));
    EXPECT_FALSE(parse(std::string(100'000, '{')));
    EXPECT_FALSE(parse(block(100'000)));
    // 600 block levels are over the cap and 300 are under it.
    EXPECT_FALSE(parse(block(600)));
    EXPECT_TRUE(parse(block(300)));
    // Flow collections, which libyaml's scanner pays for on every token, nest at most 64 deep.
    EXPECT_TRUE(parse(flow(64)));
    EXPECT_FALSE(parse(flow(65)));
    // A flow mapping nested 65 deep is refused under a block mapping too.
    EXPECT_FALSE(parse("a: " + std::string(65, '{') + std::string(65, '}')));
    // One mapping, 400 block sequences and 60 flow sequences are accepted, so the 64 limit counts
    // flow levels alone.
    EXPECT_TRUE(parse("a:\n  " + block(400).substr(0, 800) + flow(60) + "\n"));

    // An alias may not carry a deep tree deeper than the cap either.
    const std::string deep = "a: &x\n  " + block(300);
    // Aliased at root level, the copy stays within the cap.
    EXPECT_TRUE(parse(deep + "b: *x\n"));
    // The same alias placed under 300 more levels would make a tree about 600 deep, and it is
    // refused even though each part fits alone.
    EXPECT_FALSE(parse(deep + "b:\n  " + block(300).substr(0, 600) + "*x\n"));
}

// Integers compare by value across signed and unsigned. 2^63 fits only `as_uint64`, and a float
// never equals an integer. 0.0 and -0.0 are equal. Accessors of the wrong kind give empty results
// instead of failing.
TEST(Yaml, AccessorsAnswerForTheirKind)
{
    EXPECT_EQ(Value::integer(-3).as_int64(), -3);
    EXPECT_TRUE(Value::integer(-3).is_negative_integer());
    EXPECT_FALSE(Value::integer(-3).as_uint64());
    EXPECT_EQ(Value::unsigned_integer(5), Value::integer(5));
    EXPECT_FALSE(Value::unsigned_integer(1ULL << 63).as_int64());
    EXPECT_EQ(Value::unsigned_integer(1ULL << 63).as_uint64(), 1ULL << 63);
    EXPECT_FALSE(Value::unsigned_integer(1ULL << 63).is_negative_integer());
    EXPECT_FALSE(Value::floating(1.0).as_uint64());
    EXPECT_NE(Value::floating(1.0), Value::integer(1));
    EXPECT_EQ(Value::floating(0.0), Value::floating(-0.0));
    EXPECT_EQ(str("x").as_sequence().size(), 0u);
    EXPECT_EQ(Value().as_string(), "");

    // Tags nest: `untagged` removes every layer, while `tagged_value` removes one, so its tag is
    // the inner "!b". Two layers never equal one.
    const Value twice = Value::tagged("!a", Value::tagged("!b", str("x")));
    EXPECT_EQ(twice.untagged(), str("x"));
    EXPECT_EQ(twice.tagged_value().tag(), "!b");
    EXPECT_NE(twice, Value::tagged("!a", str("x")));
}

// Mapping order is kept. Empty collections are written in flow style, and null is written "null".
// A float keeps ".0". A string that would read as a number, such as "5", is quoted, and a tag
// without a short form is written verbatim.
TEST(Yaml, EmitsBlockStyleInInsertionOrder)
{
    const Value doc = Value::mapping({
        {str("status"), str("open")},
        {str("summary"), str("a: b")},
        {str("prs"), Value::sequence({Value::integer(3), Value::integer(5)})},
        {str("empty_list"), Value::sequence({})},
        {str("empty_map"), Value::mapping({})},
        {str("nothing"), Value()},
        {str("flags"), Value::sequence({Value::boolean(true), Value::floating(1.0), Value::floating(-0.5)})},
        {str("github"),
         Value::mapping({{str("issue"), Value()},
                         {str("parent_issue"), Value::mapping({{str("id"), Value::integer(101)}})}})},
        {str("tagged"), Value::tagged("!foo", str("5"))},
        {Value::integer(7), Value::tagged("tag:example.com,2000:x", Value::sequence({str("y")}))},
    });
    EXPECT_EQ(emit_ok(doc), "status: open\n"
                            "summary: 'a: b'\n"
                            "prs:\n"
                            "- 3\n"
                            "- 5\n"
                            "empty_list: []\n"
                            "empty_map: {}\n"
                            "nothing: null\n"
                            "flags:\n"
                            "- true\n"
                            "- 1.0\n"
                            "- -0.5\n"
                            "github:\n"
                            "  issue: null\n"
                            "  parent_issue:\n"
                            "    id: 101\n"
                            "tagged: !foo \"5\"\n"
                            "7: !<tag:example.com,2000:x>\n"
                            "- \"y\"\n");
    // The output reads back as the same value.
    EXPECT_EQ(parse_one(emit_ok(doc)), doc);

    EXPECT_EQ(emit_ok(str("plain")), "plain\n");
    // "true" as a string is double-quoted so it does not read back as a boolean.
    EXPECT_EQ(emit_ok(str("true")), "\"true\"\n");
    EXPECT_EQ(emit_ok(Value()), "null\n");
    EXPECT_EQ(emit_ok(Value::sequence({})), "[]\n");
}

// A tag is shortened to "!" or "!!" and the rest only where that form reads back as the same tag; libyaml's
// reader ends a shortened tag at ',', '[' and ']', so tags holding them are written verbatim, on scalars and
// collections, in block and flow places alike.
TEST(Yaml, WritesTagsThatReadBackAsTheSameTag)
{
    // `tag` is the full tag as held on the value.
    struct Case {
        std::string tag;
        const char *written; // how "k: " and the tagged string "v" are written
    };
    // The cases show '!' inside a shortened tag written as "%21" ("!a!b" becomes "!a%21b"), and a
    // verbatim tag percent-encoding '!', space and non-ASCII bytes.
    const Case cases[] = {
        {std::string(k_core) + "a,b", "k: !<tag:yaml.org,2002:a,b> v\n"},
        {std::string(k_core) + "x", "k: !!x v\n"},
        {"!a[b]", "k: !<%21a[b]> v\n"},
        {"!x]", "k: !<%21x]> v\n"},
        {"!foo", "k: !foo v\n"},
        {"!a!b", "k: !a%21b v\n"},
        {"tag:example.com,2000:a,b", "k: !<tag:example.com,2000:a,b> v\n"},
        {"!a,b caf\xC3\xA9", "k: !<%21a,b%20caf%C3%A9> v\n"},
    };
    // Each tag is also tried on a sequence, a mapping and an empty sequence inside a flow-free
    // sequence.
    for (const Case &c : cases) {
        const Value doc = Value::mapping({{str("k"), Value::tagged(c.tag, str("v"))}});
        EXPECT_EQ(emit_ok(doc), c.written) << c.tag;
        EXPECT_EQ(parse_one(emit_ok(doc)), doc) << c.tag;
        const Value collections =
            Value::sequence({Value::tagged(c.tag, Value::sequence({str("x")})),
                             Value::tagged(c.tag, Value::mapping({{str("k"), str("v")}})),
                             Value::tagged(c.tag, Value::sequence({}))});
        EXPECT_EQ(parse_one(emit_ok(collections)), collections) << emit_ok(collections);
    }
    // A key with a long tag that must stay verbatim is written as an explicit key: as an implicit one it
    // would run past the 1024 characters libyaml's reader allows ('!' is written "%21").
    const Value long_key =
        Value::mapping({{Value::tagged("!," + std::string(400, '!'), str("c")), str("v")}});
    // The 401 '!' characters, each written "%21", come to more than 1,200 characters.
    EXPECT_EQ(parse_one(emit_ok(long_key)), long_key) << emit_ok(long_key);
    // Verbatim tags among texts that look like the writer's own stand-ins for them.
    const Value tricky = Value::mapping({
        {str("a"), str("!<vrw-verbatim-0-xxxx>")},
        {str("b"), Value::tagged("!x,y", str("!<vrw-verbatim-1-xxxx> !<vrw-v-0-xxxx> !<vrw-vv-0-x>"))},
        {Value::tagged(std::string(k_core) + "[z]", str("!<vrw-verbatim-2-xxxx")), Value()},
    });
    // The texts must come back unchanged, whatever the writer does to verbatim tags on the way.
    EXPECT_EQ(parse_one(emit_ok(tricky)), tricky) << emit_ok(tricky);
}

// `emit` fails on a byte that is not UTF-8, and on a tag over a tagged null.
TEST(Yaml, RefusesWhatCannotBeEmitted)
{
    EXPECT_FALSE(emit(str("bad \xff byte")));
    EXPECT_FALSE(emit(Value::mapping({{str("k"), Value::tagged("!a", Value::tagged("!b", Value()))}})));
}

// Strings whose plain form would read back as another type, or would break the syntax. Three tests
// share them. "\xEF\xBB\xBF" "bom" is one entry, joined by the compiler.
const char *const k_awkward_strings[] = {
    "",
    " ",
    "a: b",
    "a:b",
    "key:",
    "x #y",
    "#x",
    "[x]",
    "{x}",
    "{{title}}",
    "- x",
    "-",
    "---",
    "...",
    "? x",
    "*x",
    "&x",
    "!x",
    "%x",
    "@x",
    "`x",
    "|",
    ">",
    " lead",
    "trail ",
    "'quoted'",
    "\"double\"",
    "it's",
    "back\\slash",
    "true",
    "False",
    "null",
    "~",
    "1",
    "010",
    "+1",
    "-0",
    "0x1F",
    "0o7",
    "1.5",
    "1e3",
    ".inf",
    ".nan",
    "2024-01-01",
    "yes",
    "line1\nline2",
    "trailing\n",
    "\n",
    "cr\rhere",
    "tab\there",
    "bell\a",
    "nul\0byte",
    "caf\xC3\xA9 \xE6\x97\xA5\xE6\x9C\xAC",
    "emoji \xF0\x9F\x98\x80",
    "line\xE2\x80\xA8sep",
    "next\xC2\x85line",
    "\xEF\xBB\xBF"
    "bom",
    "a very long text that goes on and on well past eighty columns without any line break in it at all, "
    "really",
};

// Each string must round-trip as a mapping value, as a key, as a root scalar and as a sequence
// item.
TEST(Yaml, AwkwardStringsRoundTripAsValuesAndKeys)
{
    for (const char *raw : k_awkward_strings) {
        // The one entry with an embedded NUL needs its full length.
        const std::string text =
            std::string_view(raw) == "nul" ? std::string("nul\0byte", 8) : std::string(raw);
        // The same text as a value and as a key in one document.
        const Value doc = Value::mapping({{str("k"), Value::string(text)}, {Value::string(text), str("v")}});
        const std::string yaml = emit_ok(doc);
        EXPECT_EQ(parse_one(yaml), doc) << yaml;
        EXPECT_EQ(parse_one(emit_ok(Value::string(text))), Value::string(text)) << text;
        EXPECT_EQ(parse_one(emit_ok(Value::sequence({Value::string(text)}))),
                  Value::sequence({Value::string(text)}));
    }
}

// Includes both 64-bit extremes, -0.0, the infinities and NaN, so `==` must treat NaN as equal to
// itself.
TEST(Yaml, NumbersRoundTrip)
{
    const Value values[] = {
        Value::integer(std::numeric_limits<std::int64_t>::min()),
        Value::integer(std::numeric_limits<std::int64_t>::max()),
        Value::unsigned_integer(std::numeric_limits<std::uint64_t>::max()),
        Value::floating(0.1),
        Value::floating(1e300),
        Value::floating(1e-7),
        Value::floating(-0.0),
        Value::floating(3.0),
        Value::floating(std::numeric_limits<double>::infinity()),
        Value::floating(-std::numeric_limits<double>::infinity()),
        Value::floating(std::numeric_limits<double>::quiet_NaN()),
        Value::tagged("!n", Value::integer(5)),
    };
    for (const Value &value : values) {
        const std::string yaml = emit_ok(value);
        EXPECT_EQ(parse_one(yaml), value) << yaml;
    }
    // `==` treats 0.0 and -0.0 as equal, so the sign of zero is checked separately.
    EXPECT_TRUE(std::signbit(parse_one(emit_ok(Value::floating(-0.0))).as_double()));
}

// Integers that no 64-bit type holds: integers to both readers, kept as written wherever they stand (a value,
// a key, under a tag) and written back so; compared by value within their base.
TEST(Yaml, IntegersBeyond64BitsKeepTheirDigits)
{
    // Each is past the 64-bit range, in decimal (with '+' or leading zeros), hex in mixed case,
    // octal, or negative.
    const char *texts[] = {
        "18446744073709551616",   "-9223372036854775809",     "123456789012345678901",
        "+123456789012345678901", "000123456789012345678901", "0x10000000000000000",
        "0xFfFfFfFfFfFfFfFfF",    "0o2000000000000000000000", "-99999999999999999999999999999999999999999999",
    };
    for (const std::string text : texts) {
        // The subset reader takes a frontmatter's entry (one starting with '-' it leaves to libyaml), and
        // reads it as libyaml's reading does.
        const std::string entry = "id: " + text + "\n";
        const auto simple = detail::parse_subset(entry);
        // The subset reader takes each of these except the negative ones.
        ASSERT_EQ(simple.has_value(), text.front() != '-') << entry;
        if (simple) {
            EXPECT_EQ(*simple, detail::parse_full(entry).value().value()) << entry;
            EXPECT_EQ(simple->as_mapping().front().second.source_text(), text) << entry;
        }
        // Tried both as a key and value, and as a tagged key with a flow sequence holding a tagged
        // item.
        for (const std::string &document :
             {text + ": " + text + "\n", "!t " + text + ": [!t " + text + "]\n"}) {
            const Value value = parse_one(document);
            const auto &[key, item] = value.as_mapping().front();
            const Value &inner = item.is_sequence() ? item.as_sequence().front() : item;
            // The key and the value alike are integers, keep their digits, fit neither 64-bit
            // accessor, and are negative only when written with '-'.
            for (const Value *integer : {&key.untagged(), &inner.untagged()}) {
                EXPECT_EQ(integer->kind(), Value::Kind::integer) << document;
                EXPECT_EQ(integer->source_text(), text) << document;
                EXPECT_FALSE(integer->as_int64()) << document;
                EXPECT_FALSE(integer->as_uint64()) << document;
                EXPECT_EQ(integer->is_negative_integer(), text.front() == '-') << document;
            }
            const std::string written = emit_ok(value);
            EXPECT_EQ(parse_one(written), value) << written;
            // The plain document is written back exactly. The flow sequence comes back in block
            // style.
            EXPECT_EQ(written, item.is_sequence() ? "!t " + text + ":\n- !t " + text + "\n" : document);
        }
    }
    // `as_double` gives the nearest double. 0o2 followed by 21 zeros is 2·8^21 = 2^64.
    EXPECT_EQ(Value::big_integer("-123456789012345678901").as_double(), -123456789012345678901.0);
    EXPECT_EQ(Value::big_integer("0o2000000000000000000000").as_double(), 18446744073709551616.0);

    // Equal means equal in value within one base. Signs and leading zeros do not count, and hex
    // digits compare without case. Values that differ by one are different even when they round to
    // the same double. A float, a quoted string or another base is never equal.
    const struct {
        const char *a;
        const char *b;
        bool equal;
    } pairs[] = {
        {"123456789012345678901", "+123456789012345678901", true},
        {"123456789012345678901", "00123456789012345678901", true},
        {"-123456789012345678901", "-0123456789012345678901", true},
        {"0xABCDEF0123456789AB", "0x00abcdef0123456789ab", true},
        {"123456789012345678901", "123456789012345678900", false}, // the same nearest double
        {"123456789012345678901", "-123456789012345678901", false},
        {"123456789012345678901", "1234567890123456789010", false},
        {"0o1234567012345670123456", "0x1234567012345670123456", false},
        {"18446744073709551616", "18446744073709551616.0", false},
        {"18446744073709551616", "'18446744073709551616'", false},
    };
    for (const auto &pair : pairs) {
        EXPECT_EQ(parse_one(pair.a) == parse_one(pair.b), pair.equal) << pair.a << " " << pair.b;
        // Keys that are equal are a repeated key to both readers, hashed alike; others are two keys.
        for (const std::string &document : {std::string(pair.a) + ": 1\n" + pair.b + ": 2\n",
                                            "{" + std::string(pair.a) + ": 1, " + pair.b + ": 2}"}) {
            // `parse` and the full reader must both refuse a repeated key and both accept two
            // different keys.
            const auto parsed = parse(document);
            const auto full = detail::parse_full(document);
            EXPECT_EQ(parsed.has_value(), !pair.equal) << document;
            EXPECT_EQ(full.has_value(), !pair.equal) << document;
            // When both refuse, they must give the same message.
            if (pair.equal && !parsed && !full) {
                EXPECT_EQ(parsed.error().message(), full.error().message()) << document;
            }
        }
    }
}

// Strings that a YAML 1.1 reader types otherwise when plain, though a YAML 1.2 reader may read a string.
const char *const k_yaml11_typed[] = {
    // booleans
    "y",
    "Y",
    "n",
    "N",
    "yes",
    "Yes",
    "YES",
    "no",
    "No",
    "NO",
    "on",
    "On",
    "ON",
    "off",
    "Off",
    "OFF",
    // integers: base 2, 8, 10 with separators, 16, 60
    "0b101",
    "-0b1_0",
    "010",
    "0_7",
    "+0_7",
    "1_000",
    "-1_000",
    "0x1F",
    "0x_1f",
    "-0x1F",
    "22:22",
    "1:30:00",
    "-1:05",
    "1_0:59",
    // floats: separators, base 60, the repository's pattern with further points, infinity and NaN
    "1.5",
    "1.",
    "+.5",
    ".5_0",
    "1.0_0",
    "1_000.5",
    "1.2e+3",
    "190:20:30.15",
    "1:30.",
    "3.1.1",
    "0.1.0",
    ".inf",
    "-.Inf",
    ".NaN",
    // null, merge, value
    "~",
    "",
    "<<",
    "=",
    // timestamps
    "2024-01-01",
    "2001-12-14t21:59:43.10-05:00",
    "2001-12-14 21:59:43.10 Z",
    "2001-12-14T21:59:43Z",
    "2024-1-2 3:04:05",
    "2024-01-01 10:00:00 +01",
    "2024-01-01T10:00:00.5+01:30",
};

// Strings that both read back as strings when plain, close as some of them come to the typed forms.
const char *const k_plain_everywhere[] = {
    "hello",   "hello world", "yesterday",  "Yes please", "onion",
    "nope",    "OFFSET",      "yes!",       "0:30",       "1:60",
    "0b",      "0b102",       "0x",         "0xG",        "08x",
    "1e3x",    "v1.2.3",      "1.2.3-beta", ".5x",        ".infinity",
    "2024-01", "2024-01-01x", "2024-01-1",  "24-01-01",   "2024-01-01T10:00",
    "12:30pm", "x=1",         "==",         "<<<",        "<",
};

// Every string a YAML 1.1 reader would type is double-quoted, as a value and as a key. The near
// misses stay plain.
TEST(Yaml, QuotesStringsThatYaml11ReadersTypeOtherwise)
{
    for (const char *text : k_yaml11_typed) {
        EXPECT_EQ(emit_ok(Value::mapping({{str("k"), str(text)}})), "k: \"" + std::string(text) + "\"\n");
        EXPECT_EQ(emit_ok(Value::mapping({{str(text), str("v")}})), "\"" + std::string(text) + "\": v\n");
    }
    for (const char *text : k_plain_everywhere) {
        EXPECT_EQ(emit_ok(Value::mapping({{str("k"), str(text)}})), "k: " + std::string(text) + "\n");
    }
    // A string made plain is held to the YAML 1.2 rule alone.
    EXPECT_EQ(emit_ok(Value::mapping({{str("updated"), plain_string("2024-01-01")}})),
              "updated: 2024-01-01\n");
    // `plain_string` still quotes "true", which the YAML 1.2 core schema reads as a boolean.
    EXPECT_EQ(emit_ok(Value::mapping({{str("k"), plain_string("true")}})), "k: \"true\"\n");
    // A plain "yes" reads back as a string here.
    EXPECT_EQ(parse_one(emit_ok(plain_string("yes"))), str("yes"));
}

// Two lowercase hex digits per byte, high nibble first, so "é" (bytes C3 A9) gives "c3a9". This
// keeps newlines and commas out of the header line.
std::string hex(std::string_view bytes)
{
    constexpr char k_digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += k_digits[static_cast<unsigned char>(c) >> 4];
        out += k_digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

// PyYAML, a YAML 1.1 reader, reads every string the writer writes back as the same string. Its input: the
// strings hex-encoded on the first line, then the written sequence of them.
TEST(Yaml, Yaml11ReaderReadsWrittenStringsBack)
{
    // All three tables become one list of strings.
    std::vector<std::string> texts;
    for (const auto &table :
         {std::span<const char *const>(k_yaml11_typed), std::span<const char *const>(k_plain_everywhere),
          std::span<const char *const>(k_awkward_strings)}) {
        texts.insert(texts.end(), table.begin(), table.end());
    }
    std::string input;
    Sequence items;
    for (const std::string &text : texts) {
        // The first line is a comma-separated hex list, and the emitted sequence follows it.
        input += (input.empty() ? "" : ",") + hex(text);
        items.push_back(Value::string(text));
    }
    input += "\n" + emit_ok(Value::sequence(std::move(items)));

    // The script compares each node's tag and text with the wanted string and prints only the
    // mismatches, plus a count line if the lengths differ. Any output fails the test.
    ProcessRequest request;
    // PyYAML's composer types each scalar by its YAML 1.1 resolver, without constructing the values.
    request.argv = {"python3", "-c",
                    "import sys, yaml\n"
                    "head, text = sys.stdin.buffer.read().decode().split('\\n', 1)\n"
                    "wanted = [bytes.fromhex(h).decode() for h in head.split(',')]\n"
                    "read = yaml.compose(text, Loader=yaml.SafeLoader).value\n"
                    "for want, node in zip(wanted, read):\n"
                    "    if node.tag != 'tag:yaml.org,2002:str' or node.value != want:\n"
                    "        print(repr(want), 'read as', node.tag, repr(node.value))\n"
                    "if len(read) != len(wanted):\n"
                    "    print(len(read), 'strings read of', len(wanted))\n"};
    // The input goes to the child on stdin.
    request.stdin_mode = StdinMode::text;
    request.input = input;
    const auto run = run_process(request);
    // A failure here means the process could not be run. A non-zero exit means the script failed,
    // for example when PyYAML is missing.
    ASSERT_TRUE(run) << run.error().cause.message();
    ASSERT_TRUE(run->success()) << "python3 with PyYAML (python3-yaml) failed: " << run->err;
    EXPECT_EQ(run->out, "");
}

// `yaml_scalar_text` gives the scalar as `emit` would write it on one line: quoted where needed,
// with newlines escaped.
TEST(Yaml, ScalarTextIsTheEmittedValue)
{
    EXPECT_EQ(yaml_scalar_text("plain words"), "plain words");
    EXPECT_EQ(yaml_scalar_text("a: b"), "'a: b'");
    EXPECT_EQ(yaml_scalar_text("true"), "\"true\"");
    EXPECT_EQ(yaml_scalar_text(""), "\"\"");
    EXPECT_EQ(yaml_scalar_text("two\nlines"), "\"two\\nlines\"");
    // Each awkward string must fit on one line and read back after "k: ".
    for (const char *text : k_awkward_strings) {
        const std::string line = yaml_scalar_text(text);
        EXPECT_EQ(line.find('\n'), std::string::npos) << text;
        EXPECT_EQ(parse_one("k: " + line), Value::mapping({{str("k"), str(text)}})) << line;
    }
}

} // namespace
} // namespace vrw::yaml

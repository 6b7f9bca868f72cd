#include "platform/yaml.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>

namespace vrw::yaml {
namespace {

Value full_value(std::string_view text)
{
    auto parsed = detail::parse_full(text);
    EXPECT_TRUE(parsed && *parsed) << text << ": " << (parsed ? "empty" : parsed.error().message());
    return parsed && *parsed ? **parsed : Value();
}

// `parse_outline` gives what `parse` gives cut to `depth` levels, and refuses what `parse` refuses with the
// same message.
void expect_outline_as_parse(std::string_view text, std::size_t depth)
{
    const auto whole = parse(text);
    const auto outline = parse_outline(text, depth);
    ASSERT_EQ(outline.has_value(), whole.has_value()) << text;
    if (!whole) {
        EXPECT_EQ(outline.error().message(), whole.error().message()) << text;
        return;
    }
    ASSERT_EQ(outline->has_value(), whole->has_value()) << text;
    if (*whole) {
        EXPECT_EQ(**outline, detail::cut_to_depth(**whole, depth)) << text << "\ndepth " << depth;
    }
}

TEST(YamlSubset, ReadsStatusFrontmattersAsTheFullReaderDoes)
{
    const char *texts[] = {
        "status: open\nsummary: Billing Export is active and ready for implementation.\nupdated: 2025-03-07",
        "status: open\nsummary: Billing Export is active and ready for implementation.\nupdated: "
        "2025-03-07\n",
        "status: completed\nsummary: \"Auth: token refresh #12\"\nupdated: 2025-03-07\nprs:\n- 12\n- 7\n",
        "status: open\nsummary: ''\nupdated: x\n",
        "summary: 'Auth: token \"refresh\" #12 \\n'\n",
        "status: open\nsummary: \"\"\nupdated: \"20250307\"\nprs:\nowner: alice\n",
        "summary: Ünïcode Straße, déjà vu; 100% done (v2) [beta] {x} C# a:b a-b 'q' \"q\" \\ ~\nx: 1\n",
        "a: true\nb: NULL\nc: 0x1F\nd: .5e-1\ne: .inf\nf: 18446744073709551616\ng: 2025-03-07\nh: ~\n",
        "true: 1\nnull: 2\n010: 3\n_k-2: v\n",
        "k: 中文 標題\n",
        "status: open\nsummary: s\nupdated: u\ngithub:\n  issue:\n    id: 4000000012\n    number: 1012\n"
        "    url: https://github.com/example/shop/issues/1012\n  parent_issue:\n    number: 7\nlabels:\n- "
        "a\n- b\n",
        "a:\n  - 1\n  - 2\nb:\n  c:\n  - x\n  d: y\n",
        "# note\nstatus: open  # for now\n\nprs: [3, 5]\nlabels: []\n  # indented note\nowner: 'x' #\n",
        "a:\n\n  # c\n  b: [x y, 2025-01-01, é, 0x1F]\nc:\n- 1 # one\n",
        "\"a\": 1\na b: 2\n'c d': {}\n",
        // A contract in the plain block style.
        "openapi: 3.1.1\ninfo:\n  title: \"Billing Export API\"\n  version: 0.1.0\nservers:\n"
        "  - url: https://api.example.com/v1\npaths:\n  /billing-export/{id}:\n    get:\n"
        "      operationId: getBillingExport\n      parameters:\n        - name: cursor\n          in: "
        "query\n"
        "          required: false\n          schema:\n            type: string\n      responses:\n"
        "        \"200\":\n          description: One page of items.\n          content:\n"
        "            application/json:\n              schema:\n"
        "                $ref: \"./schemas/billing-export-item.schema.json\"\n",
        "asyncapi: 3.0.0\ninfo:\n  title: \"X Events\"\n  version: 0.1.0\nchannels: {}\noperations: {}\n",
        "a:\n- b: 1\n  c:\n  - 2\n  d:\n    e: 3\n- f\n- g:\n",
    };
    for (const char *text : texts) {
        const auto simple = detail::parse_subset(text);
        ASSERT_TRUE(simple) << text;
        EXPECT_EQ(*simple, full_value(text)) << text;
    }
}

TEST(YamlSubset, LeavesEverythingElseToTheFullReader)
{
    const char *texts[] = {
        "",
        "\n",
        "a: 1\na: 2",           // repeated key
        "1: a\n0x1: b",         // repeated key, compared as values
        "a:\n b: 1",            // nested mapping one space in
        "a:\n    b: 1",         // nested mapping four spaces in
        "a:\n  b: 1\n c: 2",    // a line between two indentations
        "a:\n  b: 1\n  - 2",    // an item inside a mapping
        "a:\n- 1\n  - 2",       // items at two columns
        "a:\n  - 1\n  b: 2",    // a key after an indented sequence
        " a: 1",                // root indented
        "a: {b: 1}",            // flow mapping
        "a: { }",               // flow mapping with a space
        "a:\n- - 1",            // sequence in a sequence
        "a:\n- b: 1\n   c: 2",  // item mapping at two columns
        "a:\n- [1]",            // flow sequence as an item
        "\"a\"b: 1",            // text after a quoted key
        "a:b: 1",               // ':' inside a plain key
        "a: [1, 2",             // unclosed flow sequence
        "a: [1,2]",             // flow sequence without spaces
        "a: [1, ]",             // empty flow item
        "a: [b: 1]",            // mapping in a flow sequence
        "a: [\"b\"]",           // quoted flow item
        "a: [1] x",             // text after a flow sequence
        "a: \"x\"#c",           // comment without a space before it
        "a: # c",               // comment in place of the value
        "a: x #\tc",            // tab in a comment
        "a: 1\n#\tc",           // tab in a comment line
        "a: !t x",              // tag
        "a: &x 1\nb: *x",       // anchor and alias
        "a: 'it''s'",           // quote in single quotes
        "a: \"x\\ty\"",         // escape
        "a: \"x\" y",           // text after a quoted scalar
        "a: b: c",              // ": " in a value
        "a: b:",                // value ending with ':'
        "a: x ",                // trailing space
        "a:  x",                // two spaces before the value
        "a:x",                  // no space after ':'
        "a: -1",                // value starting with an indicator
        "a: |\n  x",            // block scalar
        "a: x\n  y",            // continued plain scalar
        "a: x\tb",              // tab
        "a: x\r\nb: y",         // carriage return
        "a: \xE2\x80\xA8",      // line separator
        "a: \xEF\xBB\xBFx",     // byte-order mark
        "a: \xF0\x9F\x98\x80",  // outside the Basic Multilingual Plane
        "a: \xEF\xBF\xBD",      // U+FFFD
        "a: \xFF",              // not UTF-8
        "- 1\n- 2",             // sequence at the root
        "a: 1\n- 2",            // item without a key that opens a sequence
        "a:\n-  1",             // two spaces after '-'
        "a:\n-",                // empty item
        "---\na: 1",            // document marker
        "a: 1\n...",            // document end
        "... see: below",       // document end, then text
        "a: 1\n... b: 2",       // document end, then text
        "a:\n- 1\n...\tb: 2",   // document end and a tab
        "a:\n  b: 1\n--- c: 2", // document start, then text
        "%YAML 1.2\n---\na: 1", // directive
        "? a\n: 1",             // explicit key
        "-a: 1",                // key starting with '-'
        "a : 1",                // space before ':'
        "plain words",          // scalar document
    };
    for (const char *text : texts) {
        EXPECT_FALSE(detail::parse_subset(text)) << text;
    }
    // Long keys and many keys are left to the full reader too.
    EXPECT_FALSE(detail::parse_subset(std::string(129, 'k') + ": v"));
    std::string many;
    for (int i = 0; i < 65; ++i) {
        many += "k" + std::to_string(i) + ": v\n";
    }
    EXPECT_FALSE(detail::parse_subset(many));
}

// Texts built from fragments chosen to sit on the subset's borders, in nested layouts that are sometimes
// disturbed by a line moved in or out: whatever the simple reader accepts, the full reader reads alike. Read
// in outline, every text is taken or left by the simple reader as when read whole, and gives the whole value
// cut to the depth, or the same error.
TEST(YamlSubset, AgreesWithTheFullReaderOnGeneratedTexts)
{
    const std::array<std::string_view, 22> keys = {"$ref",  "/a/{id}", "\"200\"", "'k'", "application/json",
                                                   "a#b",   "status",  "summary", "prs", "a",
                                                   "A",     "a_b",     "a-b",     "1",   "0x1",
                                                   "true",  "null",    "~",       "a b", "-a",
                                                   "\"k\"", ""};
    const std::array<std::string_view, 44> pieces = {"open",
                                                     "a b",
                                                     "x: y",
                                                     ":",
                                                     "a:",
                                                     ":b",
                                                     "#",
                                                     " #c",
                                                     "c#",
                                                     "\"",
                                                     "\"q\"",
                                                     "'",
                                                     "'s'",
                                                     "é",
                                                     "中",
                                                     "\t",
                                                     "-",
                                                     "- 1",
                                                     "[a]",
                                                     "{b}",
                                                     ",",
                                                     "?",
                                                     "&a",
                                                     "*a",
                                                     "!t",
                                                     "|",
                                                     ">",
                                                     "%",
                                                     "@",
                                                     "`",
                                                     "\\",
                                                     "12",
                                                     "0x1F",
                                                     "1.5",
                                                     "~",
                                                     "null",
                                                     "true",
                                                     "2025-01-01",
                                                     " ",
                                                     "\r",
                                                     "\n",
                                                     "\xE2\x80\xA8",
                                                     "\xEF\xBB\xBF",
                                                     "\xF0\x9F\x98\x80"};
    std::mt19937 random(20250307);
    const auto pick = [&](std::size_t n) {
        return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    };
    const std::array<std::string_view, 8> plain = {"open",       "a b", "12",   "é",
                                                   "2025-01-01", "1.5", "true", "~"};
    const auto scalar = [&] {
        if (pick(2) == 0) {
            return std::string(plain[pick(plain.size())]);
        }
        std::string text;
        for (std::size_t n = 1 + pick(3); n > 0; --n) {
            text += pieces[pick(pieces.size())];
        }
        switch (pick(6)) {
        case 0:
            return "\"" + text + "\"";
        case 1:
            return "'" + text + "'";
        default:
            return text;
        }
    };
    // One disturbed line in eight: one space more or less, or a blank line before it.
    const auto indent = [&](std::size_t column) {
        switch (pick(16)) {
        case 0:
            return std::string(column + 1, ' ');
        case 1:
            return std::string(column > 0 ? column - 1 : 0, ' ');
        default:
            return std::string(column, ' ');
        }
    };
    // Now and then a comment after a node, or a blank or comment line before the next.
    const auto comment = [&] { return pick(8) == 0 ? std::string(1 + pick(2), ' ') + "#" + scalar() : ""; };
    const auto gap = [&] {
        switch (pick(12)) {
        case 0:
            return std::string("\n");
        case 1:
            return indent(pick(3)) + "#" + scalar() + "\n";
        default:
            return std::string();
        }
    };
    const auto flow = [&] {
        std::string text = "[";
        for (std::size_t n = pick(3); n > 0; --n) {
            text += scalar() + (n > 1 ? (pick(8) == 0 ? "," : ", ") : "");
        }
        return text + "]";
    };
    const auto mapping = [&](auto &self, std::size_t column, int depth) -> std::string {
        std::string text;
        for (std::size_t entries = 1 + pick(3); entries > 0; --entries) {
            text += gap() + indent(column) + std::string(keys[pick(keys.size())]) + ":";
            switch (depth < 3 ? pick(6) : pick(3)) {
            case 0:
            case 1:
                text += " " + scalar() + comment() + "\n";
                break;
            case 2:
                text += " " + flow() + comment() + "\n";
                break;
            case 3: {
                text += comment() + "\n";
                const std::size_t items = pick(2) == 0 ? column : column + 2;
                for (std::size_t n = pick(4); n > 0; --n) {
                    if (pick(3) == 0 && depth < 3) {
                        // A mapping as the item: its first entry on the item's line.
                        const std::string item = self(self, items + 2, depth + 1);
                        text += gap() + indent(items) + "- " + item.substr(item.find_first_not_of(' '));
                    } else {
                        text += gap() + indent(items) + "- " + scalar() + comment() + "\n";
                    }
                }
                break;
            }
            case 4:
                text += "\n" + self(self, column + 2, depth + 1);
                break;
            default:
                text += "\n";
                break;
            }
        }
        return text;
    };
    int accepted = 0;
    int nested = 0;
    for (int round = 0; round < 40000; ++round) {
        std::string text = mapping(mapping, 0, 0);
        if (pick(4) == 0) {
            text.pop_back(); // no final line feed, as frontmatters from the templates end
        }
        const auto simple = detail::parse_subset(text);
        for (std::size_t depth = 0; depth < 4; ++depth) {
            const auto outline = detail::parse_subset(text, depth);
            ASSERT_EQ(outline.has_value(), simple.has_value()) << text << "\ndepth " << depth;
            if (simple) {
                ASSERT_EQ(*outline, detail::cut_to_depth(*simple, depth)) << text << "\ndepth " << depth;
            }
        }
        if (!simple) {
            if (round % 8 == 0) { // the full reader is slow: a sample is enough
                expect_outline_as_parse(text, static_cast<std::size_t>(round / 8 % 4));
            }
            continue;
        }
        ++accepted;
        nested += text.find("\n ") != std::string::npos ? 1 : 0;
        auto full = detail::parse_full(text);
        ASSERT_TRUE(full && *full) << text << "\n" << (full ? "empty" : full.error().message());
        ASSERT_EQ(*simple, **full) << text;
    }
    // The borders were reached from both sides, nesting included.
    EXPECT_GT(accepted, 1000);
    EXPECT_GT(nested, 500);
}

// Collections below the kept depth come back empty of their own kind, from either reader.
TEST(YamlOutline, EmptiesCollectionsBelowTheDepth)
{
    constexpr std::string_view contract = "openapi: 3.1.1\ninfo:\n  title: \"X API\"\n  version: 0.1.0\n"
                                          "servers:\n  - url: https://x/v1\n    tags: [a]\n"
                                          "paths:\n  /x:\n    get:\n      operationId: x\n";
    const struct {
        std::string_view text;
        std::size_t depth;
        std::string_view expected; // as `emit` writes it
    } cases[] = {
        {contract, 0, "{}\n"},
        {contract, 1, "openapi: \"3.1.1\"\ninfo: {}\nservers: []\npaths: {}\n"},
        {contract, 2,
         "openapi: \"3.1.1\"\ninfo:\n  title: X API\n  version: \"0.1.0\"\nservers:\n- {}\npaths:\n  /x: "
         "{}\n"},
        {contract, 3,
         "openapi: \"3.1.1\"\ninfo:\n  title: X API\n  version: \"0.1.0\"\nservers:\n- url: https://x/v1\n  "
         "tags: "
         "[]\n"
         "paths:\n  /x:\n    get: {}\n"},
        {"a: [1, 2]\nb: {}\nc:\n", 1, "a: []\nb: {}\nc: null\n"},
        // Keys of different types are different keys, below the depth too.
        {"a:\n  1: x\n  \"1\": y\nb: 2\n", 1, "a: {}\nb: 2\n"},
        // Through the full reader: flow collections, tags, aliases.
        {"a: !t {b: {c: 1}}\nd: [[1], x]\ne: &k [1]\nf: *k\n", 2,
         "a: !t\n  b: {}\nd:\n- []\n- x\ne:\n- 1\nf:\n- 1\n"},
        {"plain", 0, "plain\n"},
    };
    for (const auto &c : cases) {
        const auto value = parse_outline(c.text, c.depth);
        ASSERT_TRUE(value && *value) << c.text;
        const auto written = emit(**value);
        ASSERT_TRUE(written) << c.text;
        EXPECT_EQ(*written, c.expected) << c.text << "\ndepth " << c.depth;
        expect_outline_as_parse(c.text, c.depth);
    }
}

// What the simple reader refuses below the kept depth is refused as when read whole.
TEST(YamlOutline, RefusesBelowTheDepthAsWhenReadWhole)
{
    const char *texts[] = {
        "a:\n  b:\n    c: 1\n    c: 2\n",       // repeated key
        "a:\n  b:\n    1: x\n    01: y\n",      // repeated key, compared as values
        "a:\n- b:\n    true: x\n    True: y\n", // the same, inside a sequence item
        "a:\n  b:\n    c: [1, 2\n",             // unclosed flow sequence
        "a:\n  b:\n    c: \"x\n",               // unclosed quote
        "a:\n  b:\n    c: x\n   d: y\n",        // a line between two indentations
    };
    for (const char *text : texts) {
        EXPECT_FALSE(detail::parse_subset(text, 1)) << text;
        EXPECT_FALSE(parse(text)) << text;
        expect_outline_as_parse(text, 1);
    }
}

// Characters outside the subset are found wherever they stand in a long scalar, key or comment, not only in
// its first bytes.
TEST(YamlSubset, FindsRefusedCharactersAnywhereInLongText)
{
    const std::string_view refused[] = {"\t", "\x1F", "\x7F", "\r", "\xC2\x85", "\xEF\xBB\xBF", "\xFF"};
    for (const std::string_view bad : refused) {
        for (std::size_t at = 0; at < 20; ++at) {
            std::string word(20, 'w');
            word.insert(at, bad);
            for (const std::string &text :
                 {"k: x" + word + "\n", "k" + word + ": v\n", "k: v # " + word + "\n"}) {
                EXPECT_FALSE(detail::parse_subset(text)) << testing::PrintToString(text);
            }
        }
    }
}

// `RootFieldReader` gives the root entries as `parse` reads them, with the values of the other root keys
// null, through either reader, and refuses what `parse` refuses with the same message.
TEST(YamlRootFields, KeepsOnlyTheValuesOfTheGivenRootKeys)
{
    constexpr std::array<std::string_view, 2> k_keys = {"status", "prs"};
    // Each entry as "key=value": a string key as its text (else "?"), a string value quoted, another value as
    // `emit` writes it, on one line.
    const auto described = [](const RootFieldReader &fields) {
        std::string out;
        for (const RootField &field : fields.entries()) {
            out += field.key_is_string ? std::string(field.key) : std::string("?");
            if (field.is_string) {
                out += "='" + std::string(field.text) + "' ";
                continue;
            }
            std::string written = emit(field.value).value_or("!");
            std::replace(written.begin(), written.end(), '\n', ' ');
            out += "=" + written;
        }
        return out;
    };
    struct Case {
        const char *text;
        const char *expected; // as `described` writes it; empty for a refused text
    };
    const Case cases[] = {
        {"status: open\nsummary: s\nprs:\n- 1\ngithub:\n  issue:\n    number: 3\nlabels: [a, b]\n",
         "status='open' summary=null prs=- 1 github=null labels=null "},
        {"'status': \"open\"\n\"prs\": [2]\nstatus x: y\n1: status\n",
         "status='open' prs=- 2 status x=null ?=null "},
        // A value that is not a string, and a string that looks like a number, quoted.
        {"status: 12\nprs: '3'\n", "status=12 prs='3' "},
        // Signs inside a plain text: only first or after an exponent's 'e' can they make a number.
        {"status: -12\nprs: 1-2\n2025-01-01: x\n-1: y\n1e-2: z\n+1: w\n",
         "status=-12 prs='1-2' 2025-01-01=null ?=null ?=null ?=null "},
        // Through the full reader: a tagged key is the key it tags, a flow mapping is read and dropped.
        {"!k status: !t open\nsummary: {a: [1]}\nprs: !!seq [3]\n", "status='open' summary=null prs=- 3 "},
        // The values that are not kept are checked all the same.
        {"status: open\nsummary:\n  a: 1\n  a: 2\n", ""},
        {"status: open\nsummary: [1, 2\n", ""},
    };
    RootFieldReader fields; // one object for every text, as a listing keeps it
    for (const auto &c : cases) {
        const auto read = fields.read(c.text, k_keys);
        const auto whole = parse(c.text);
        ASSERT_EQ(read.has_value(), whole.has_value()) << c.text;
        if (!whole) {
            EXPECT_EQ(std::string_view(c.expected), "") << c.text;
            EXPECT_EQ(read.error().message(), whole.error().message()) << c.text;
            continue;
        }
        EXPECT_EQ(fields.root(), RootFieldReader::Root::mapping) << c.text;
        EXPECT_EQ(described(fields), c.expected) << c.text;
    }
    const std::pair<const char *, RootFieldReader::Root> roots[] = {
        {"", RootFieldReader::Root::none},
        {"# only a comment\n", RootFieldReader::Root::none},
        {"- status\n", RootFieldReader::Root::other},
        {"!m {status: open}\n", RootFieldReader::Root::other}};
    for (const auto &[text, root] : roots) {
        ASSERT_TRUE(fields.read(text, k_keys)) << text;
        EXPECT_EQ(fields.root(), root) << text;
        EXPECT_TRUE(fields.entries().empty()) << text;
    }
}

} // namespace
} // namespace vrw::yaml

/*
 * Tests how an item's GitHub linkage (its own issue, its parent issue and its per-file sub-issues)
 * is read from and written to the `github` value of a status file, and how single issue replies
 * and listings are read. Linkage tests parse YAML text through the helper read and compare the
 * result with GithubLinkage values or check the error text. The store test renders a
 * StatusDocument and parses it back, so writing and reading must agree. Reply tests feed JSON text
 * straight to the deserializers.
 */
#include "github/issue_response.hpp"
#include "github/linkage.hpp"
#include "model/status_document.hpp"

#include <gtest/gtest.h>

namespace vrw::github {
namespace {

// The linkage read from the YAML text of a `github` value; an error's cause text when reading fails.
Result<GithubLinkage> read(std::string_view text)
{
    // An input that does not parse is a broken test case, so it is flagged as a test failure and
    // also returned as an error, which keeps the caller's Result failed.
    auto value = yaml::parse(text);
    if (!value) {
        ADD_FAILURE() << text << ": " << value.error().message();
        return fail("unparsable test input");
    }
    // Empty text parses to no value at all; it is read as a default yaml::Value, which the `""`
    // case shows reads as empty linkage.
    return github_linkage_from_value(value->value_or(yaml::Value()));
}

// The link the `link` text below spells out, with id 7 and number 3.
const IssueLink k_link{7, 3, "https://github.com/acme/widgets/issues/3"};

TEST(Linkage, ReadsWhatTheRulesAccept)
{
    struct Case {
        std::string text;
        GithubLinkage expected;
    };
    const std::string link = "{id: 7, number: 3, url: \"https://github.com/acme/widgets/issues/3\"}";
    // Accepted: absent, null and empty mappings all give empty linkage; unknown keys are skipped
    // however nested; tags on the mapping, keys and values are looked through; sub_issues come
    // back keyed by file; the largest 64-bit id, 2^64 − 1, is read without loss.
    const Case cases[] = {
        {"", {}},
        {"null", {}},
        {"{}", {}},
        {"{issue: null, parent_issue: null, sub_issues: null}", {}},
        {"sub_issues: {}", {}},
        {"title: [1, {a: b}]\nissue: null", {}},
        {("issue: " + link), {k_link, {}, {}}},
        {("!tag {parent_issue: !t " + link + "}"), {{}, k_link, {}}},
        // A link may carry keys of its own; a tagged key reads as its text; 0 and an empty URL are accepted.
        {"issue: {!k id: 0, number: !n 0, url: '', title: x}", {IssueLink{0, 0, ""}, {}, {}}},
        {("sub_issues: {ux.md: " + link + ", spec.md: " + link + "}"),
         {{}, {}, {{"spec.md", k_link}, {"ux.md", k_link}}}},
        {"issue: {id: 18446744073709551615, number: 1, url: u}",
         {IssueLink{18446744073709551615u, 1, "u"}, {}, {}}},
    };
    for (const Case &c : cases) {
        auto linkage = read(c.text);
        ASSERT_TRUE(linkage) << c.text << ": " << linkage.error().message();
        EXPECT_EQ(*linkage, c.expected) << c.text;
    }
}

TEST(Linkage, RefusesWhatTheRulesForbid)
{
    struct Case {
        const char *text;
        const char *cause; // a fragment of the inner message, which names the field
    };
    // Refused: a non-mapping value, non-scalar keys, a key repeated even when one copy is tagged,
    // a missing or null link, ids or numbers that are strings, negative, fractional or booleans, a
    // non-text url, a non-mapping sub_issues and a number used as a file key.
    const Case cases[] = {
        {"[1, 2]", "mapping"},
        {"plain text", "mapping"},
        {"{[a]: 1}", "keys"},
        {"{issue: null, !t issue: null}", "duplicate field `issue`"},
        {"issue: {}", "missing field `id`"},
        {"issue: !t null", "missing field `id`"},
        {"issue: {url: u}", "missing field `id`"},
        {"issue: {id: 1, url: u}", "missing field `number`"},
        {"issue: {id: 1, number: 2}", "missing field `url`"},
        {"issue: {id: '12', number: 2, url: u}", "`id`"},
        {"issue: {id: -1, number: 2, url: u}", "`id`"},
        {"issue: {id: 1, number: 2.5, url: u}", "`number`"},
        {"issue: {id: 1, number: true, url: u}", "`number`"},
        {"issue: {id: 1, number: 2, url: 5}", "`url`"},
        {"issue: {id: 1, number: 2, url: null}", "`url`"},
        {"issue: {id: 1, !x id: 1, number: 2, url: u}", "duplicate field `id`"},
        {"sub_issues: [1]", "mapping"},
        {"sub_issues: {spec.md: null}", "missing field `id`"},
        {"sub_issues: {1: {id: 1, number: 2, url: u}}", "keys"},
    };
    for (const Case &c : cases) {
        auto linkage = read(c.text);
        ASSERT_FALSE(linkage) << c.text;
        // Matched by fragment, since the full message wraps the cause in further context.
        EXPECT_NE(linkage.error().message().find(c.cause), std::string::npos)
            << c.text << ": " << linkage.error().message();
    }
}

TEST(Linkage, StoredInTheExactLayoutAndReadBack)
{
    // The document already holds a `github` entry and an unrelated `zeta` key; storing must
    // overwrite the first and keep the second.
    model::StatusDocument document{"open", "s", "2024-01-01", std::nullopt, {}, ""};
    document.extra.emplace("github", yaml::Value::string("old value, replaced whole"));
    document.extra.emplace("zeta", yaml::Value::boolean(true));
    GithubLinkage linkage;
    linkage.parent_issue = IssueLink{101, 1, "https://github.com/a/b/issues/1"};
    // Inserted out of order on purpose: the file lists them by bytes.
    for (const auto &[file, number] :
         {std::pair{"ux.md", 5}, {"tasks.md", 4}, {"spec.md", 2}, {"plan.md", 3}}) {
        // Each sub-issue gets id 100 + number, so plan.md has id 103 and number 3, as the expected
        // text below spells out.
        linkage.sub_issues[file] = IssueLink{100u + number, static_cast<std::uint64_t>(number),
                                             "https://github.com/a/b/issues/" + std::to_string(number)};
    }
    ASSERT_TRUE(store_linkage(document, linkage));
    auto text = model::render_status_file(document);
    ASSERT_TRUE(text);
    // Fixed fields come first, then github with issue, parent_issue and sub_issues in that order;
    // a missing link is written as null.
    std::string expected =
        "---\nstatus: open\nsummary: s\nupdated: 2024-01-01\ngithub:\n  issue: null\n"
        "  parent_issue:\n    id: 101\n    number: 1\n    url: https://github.com/a/b/issues/1\n"
        "  sub_issues:\n";
    for (const auto &[file, number] :
         {std::pair{"plan.md", 3}, {"spec.md", 2}, {"tasks.md", 4}, {"ux.md", 5}}) {
        const std::string n = std::to_string(number);
        // Writes "id: 10" followed by n, which equals 100 + n only because every number here is a
        // single digit.
        expected += "    " + std::string(file) + ":\n      id: 10" + n + "\n      number: " + n +
                    "\n      url: https://github.com/a/b/issues/" + n + "\n";
    }
    expected += "zeta: true\n\n---\n";
    EXPECT_EQ(*text, expected);

    // Reading the rendered file back must give the same linkage, so what store_linkage writes has
    // to be a form github_linkage_from_value accepts.
    auto reread = model::parse_status_text(*text, "STATUS.md");
    ASSERT_TRUE(reread);
    auto linkage_back = github_linkage_from_value(*model::extra_value(*reread, "github"));
    ASSERT_TRUE(linkage_back);
    EXPECT_EQ(*linkage_back, linkage);

    // A patch: its link first, then the two empty keys.
    GithubLinkage patch;
    patch.issue = IssueLink{9, 8, "true"}; // a URL that would read back as a boolean is quoted
    ASSERT_TRUE(store_linkage(document, patch));
    text = model::render_status_file(document);
    ASSERT_TRUE(text);
    // An empty sub_issues map is written in flow form as {} and an absent parent as null, before
    // the other extra keys.
    EXPECT_NE(
        text->find("github:\n  issue:\n    id: 9\n    number: 8\n    url: \"true\"\n  parent_issue: null\n"
                   "  sub_issues: {}\nzeta: true\n"),
        std::string::npos)
        << *text;
    reread = model::parse_status_text(*text, "x.md");
    ASSERT_TRUE(reread);
    EXPECT_EQ(*github_linkage_from_value(*model::extra_value(*reread, "github")), patch);
}

TEST(Linkage, UnrenderableLinkageLeavesTheDocumentAlone)
{
    model::StatusDocument document{"open", "s", "d", std::nullopt, {}, ""};
    GithubLinkage linkage;
    // A URL holding the lone byte 0xFF cannot be rendered, and store_linkage fails before touching
    // the document, so extra stays empty with no half-written github key.
    linkage.issue = IssueLink{1, 1, "\xFF"};
    auto stored = store_linkage(document, linkage);
    ASSERT_FALSE(stored);
    EXPECT_EQ(stored.error().message(), "Failed to render GitHub linkage");
    EXPECT_TRUE(document.extra.empty());
}

TEST(IssueResponse, ReadsObjectsAndThreeElementArrays)
{
    const IssueLink expected{42, 7, "https://x/7"};
    // An object may carry other keys, nested to any depth, list its three fields in any order and
    // have white space around it; a three-element array [id, number, url] reads the same.
    for (const char *text : {
             R"({"user": {"id": -1, "nested": [{"html_url": 3}]}, "id": 42, "labels": [], "number": 7,
                 "html_url": "https://x/7", "closed_at": null, "score": 1.5})",
             "[42, 7, \"https://x/7\"]\n",
             " {\"html_url\":\"https://x/7\",\"number\":7,\"id\":42} \r\n",
         }) {
        auto response = deserialize_issue_response(text);
        ASSERT_TRUE(response) << text << ": " << response.error().message();
        EXPECT_EQ(*response, expected);
    }
    // The largest 64-bit id is read exactly, and number 0 with an empty URL is accepted.
    auto big = deserialize_issue_response(R"({"id": 18446744073709551615, "number": 0, "html_url": ""})");
    ASSERT_TRUE(big);
    EXPECT_EQ(big->id, 18446744073709551615u);
}

TEST(IssueResponse, RefusesBrokenReplies)
{
    // Refused: any top-level value that is neither object nor array, missing or null fields,
    // numbers with a fraction or exponent even when whole, negative or string ids, a repeated key,
    // an id one past 2^64 − 1, arrays of the wrong length or element types, and a second value
    // after the first.
    for (const char *text : {
             "", "null", "\"x\"", "5",
             R"({"id": 1, "number": 2})",                           // no html_url
             R"({"number": 2, "html_url": "u"})",                   // no id
             R"({"id": 1, "number": 2.0, "html_url": "u"})",        // a fraction
             R"({"id": 1, "number": 1e2, "html_url": "u"})",        // an exponent
             R"({"id": -1, "number": 2, "html_url": "u"})",         // negative
             R"({"id": "1", "number": 2, "html_url": "u"})",        // a string
             R"({"id": 1, "number": 2, "html_url": null})",         // a null URL
             R"({"id": 1, "id": 1, "number": 2, "html_url": "u"})", // a repeated key
             R"({"id": 18446744073709551616, "number": 2, "html_url": "u"})", "[1, 2]", "[1, 2, \"u\", 4]",
             "[1, \"2\", \"u\"]",
             R"({"id": 1, "number": 2, "html_url": "u"} {})", // a second value
         }) {
        EXPECT_FALSE(deserialize_issue_response(text)) << text;
    }
}

TEST(IssueResponse, ReadsListings)
{
    // A listing is a JSON array whose elements may mix the object and array forms; one bad element
    // refuses the whole listing, and a bare object is not a listing.
    auto empty = deserialize_issue_response_list("[]");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->empty());
    auto two = deserialize_issue_response_list(R"([{"id": 1, "number": 2, "html_url": "a"}, [3, 4, "b"]])");
    ASSERT_TRUE(two);
    EXPECT_EQ(*two, (std::vector<IssueLink>{{1, 2, "a"}, {3, 4, "b"}}));
    EXPECT_FALSE(deserialize_issue_response_list(R"({"id": 1, "number": 2, "html_url": "a"})"));
    EXPECT_FALSE(deserialize_issue_response_list(R"([{"id": 1, "number": 2, "html_url": "a"}, {"id": 3}])"));
}

} // namespace
} // namespace vrw::github

// Hostile and large inputs: each has a bounded, clear outcome. The inputs are generated here, at sizes that
// keep the suite quick under the sanitizers; RELIABILITY.md records the outcomes at full size (100 MB,
// 100,000 levels, 100,000 entries), measured by hand.

#include "commands/status.hpp"
#include "commands/validate.hpp"
#include "contracts/json_schema.hpp"
#include "contracts/yaml_contract.hpp"
#include "github/issue_response.hpp"
#include "github/linkage.hpp"
#include "github/settings.hpp"
#include "model/items.hpp"
#include "model/naming.hpp"
#include "model/status_document.hpp"
#include "test_support.hpp"
#include "tui/data.hpp"
#include "tui/markdown.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

constexpr std::string_view k_head = "---\nstatus: open\nsummary: s\nupdated: 2024-01-01\n";

std::string repeat(std::string_view piece, std::size_t count)
{
    std::string out;
    out.reserve(piece.size() * count);
    for (std::size_t i = 0; i < count; ++i) {
        out += piece;
    }
    return out;
}

// Ten levels of ten aliases each: a billion leaves once expanded.
std::string alias_bomb()
{
    std::string text = "a0: &a0 [lol, lol, lol, lol, lol, lol, lol, lol, lol, lol]\n";
    for (int level = 1; level < 10; ++level) {
        const std::string previous = "*a" + std::to_string(level - 1);
        text += "a" + std::to_string(level) + ": &a" + std::to_string(level) + " [" + previous;
        for (int i = 1; i < 10; ++i) {
            text += ", " + previous;
        }
        text += "]\n";
    }
    return text;
}

// 20,000 unknown frontmatter keys plus a body of 100,000 lines of 46 bytes (about 4.6 MB): the
// parse must keep every unknown key in `extra` and the body byte for byte, and the rewritten file
// must read back with both intact.
TEST(HostileInputs, ALargeStatusFileIsReadAndRewrittenWhole)
{
    test::TempDir dir;
    const fs::path file = dir.path() / "STATUS.md";
    std::string frontmatter(k_head);
    for (int i = 0; i < 20'000; ++i) {
        frontmatter += "key" + std::to_string(i) + ": value " + std::to_string(i) + "\n";
    }
    // The body begins with the newline after the closing fence, and the comparison includes it.
    const std::string body = "\n" + repeat("A line of the plan that makes the body large.\n", 100'000);
    test::write(dir.path(), "STATUS.md", frontmatter + "---\n" + body);

    auto document = model::parse_status_file(file);
    ASSERT_TRUE(document) << document.error().message();
    EXPECT_EQ(document->extra.size(), 20'000U);
    EXPECT_EQ(document->body, body);
    // The status is set on the parsed document and then written; the re-read checks that the new
    // status and the untouched body both came through the rewrite.
    ASSERT_TRUE(model::set_status(*document, "completed"));
    ASSERT_TRUE(model::write_status_file(dir.path(), *document, file));
    const auto again = model::parse_status_file(file);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, "completed");
    EXPECT_EQ(again->body, body);
}

TEST(HostileInputs, DeepOrExplodingFrontmatterIsRefusedAsInvalid)
{
    test::TempDir dir;
    const fs::path file = dir.path() / "STATUS.md";
    // Balanced brackets, so this flow sequence is well formed and only its depth can get it
    // refused.
    const std::string deep_closed = std::string(100'000, '[') + std::string(100'000, ']');
    // Balanced flow sequences, flow maps nested under key a, an unclosed sequence, 100,000 block
    // dashes on one line, and the alias bomb; each goes between the common head and a closing
    // fence, and each must end in the same invalid-frontmatter error rather than a crash or
    // runaway memory.
    for (const std::string &yaml : {
             "deep: " + deep_closed + "\n",
             "deep: " + repeat("{a: ", 100'000) + std::string(100'000, '}') + "\n",
             "deep: " + std::string(100'000, '[') + "\n",
             "deep:\n" + repeat("- ", 100'000) + "x\n",
             alias_bomb(),
         }) {
        test::write(dir.path(), "STATUS.md", std::string(k_head) + yaml + "---\n");
        const auto document = model::parse_status_file(file);
        // Only the first 40 characters go into the failure message, enough to tell the inputs
        // apart without printing megabytes.
        ASSERT_FALSE(document) << yaml.substr(0, 40);
        EXPECT_EQ(document.error().message(), "Invalid frontmatter in " + display_path(file));
    }

    // The same in the GitHub settings file and in a `github` linkage value.
    EXPECT_FALSE(github::deserialize_github_config("enabled: true\nrepo: o/r\nx: " + deep_closed + "\n"));
    EXPECT_FALSE(github::deserialize_github_config("enabled: true\nrepo: o/r\n" + alias_bomb()));
}

// One string of 100 KB aliased 100 times: few nodes, but 10 MB once expanded, more than the 4 MB that aliases
// may add to a small document. Refused as an invalid document by every reader of YAML files.
TEST(HostileInputs, AliasesThatMultiplyBytesAreRefusedAsInvalid)
{
    // The anchored scalar is 100,000 bytes, and the sequence refers to it 100 times.
    std::string yaml = "big: &big " + std::string(100'000, 'x') + "\ncopies: [*big";
    yaml += repeat(", *big", 99) + "]\n";

    test::TempDir dir;
    const fs::path file = dir.path() / "STATUS.md";
    test::write(dir.path(), "STATUS.md", std::string(k_head) + yaml + "---\n");
    const auto document = model::parse_status_file(file);
    ASSERT_FALSE(document);
    EXPECT_EQ(document.error().message(), "Invalid frontmatter in " + display_path(file));

    // A minimal OpenAPI header makes the text a contract in every other respect; the expected
    // message shows the refusal comes as unreadable YAML, not as a contract error.
    const std::string contract = "openapi: 3.0.0\ninfo: {title: t, version: '1'}\npaths: {}\n" + yaml;
    const auto checked =
        contracts::check_contract_text(contract, contracts::ContractKind::openapi, "api.yaml");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "Invalid YAML in api.yaml");

    EXPECT_FALSE(github::deserialize_github_config("enabled: true\nrepo: o/r\n" + yaml));

    // Ten copies stay within the bound and are read.
    test::write(dir.path(), "STATUS.md",
                std::string(k_head) + "big: &big " + std::string(100'000, 'x') + "\ncopies: [*big" +
                    repeat(", *big", 9) + "]\n---\n");
    // With ten copies the expansion is about 1 MB (10 × 100,000 bytes), so the same shape is read
    // once the count drops.
    ASSERT_TRUE(model::parse_status_file(file));
}

TEST(HostileInputs, LargeAndDeepJsonRepliesHaveBoundedOutcomes)
{
    // A reply of some megabytes, nearly all of it skipped.
    std::string reply = R"({"id": 7, "number": 3, "html_url": "u", "comments": [)";
    // 20,000 comment objects of some 70 bytes each (about 1.4 MB); only `id` is checked
    // afterwards, so the point is that reading past them succeeds.
    reply += repeat(R"({"login": "octocat", "id": 1, "site_admin": false, "tags": ["a", "b"]},)", 20'000);
    // The trailing null closes the sequence after the last comma, keeping the JSON valid.
    reply += "null]}";
    const auto read = github::deserialize_issue_response(reply);
    ASSERT_TRUE(read) << read.error().message();
    EXPECT_EQ(read->id, 7U);

    std::string listing = "[";
    for (int i = 0; i < 10'000; ++i) {
        listing += R"({"id": )" + std::to_string(i) + R"(, "number": 1, "html_url": "u"},)";
    }
    // The last element is an array, not an issue object, and the expected size of 10,001 means it
    // still counts as an entry.
    listing += R"([1, 2, "v"]])";
    const auto list = github::deserialize_issue_response_list(listing);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->size(), 10'001U);

    // Nesting is refused wherever it is, skipped members included.
    const std::string deep = std::string(100'000, '[') + std::string(100'000, ']');
    EXPECT_FALSE(
        github::deserialize_issue_response(R"({"id": 1, "number": 2, "html_url": "u", "x": )" + deep + "}"));
    EXPECT_FALSE(github::deserialize_issue_response_list(deep));
}

TEST(HostileInputs, ADeepJsonSchemaIsRefusedAsInvalid)
{
    test::TempRepo repo;
    repo.init();
    // 100,000 nested objects, each holding one member `a`, closed by as many braces plus the outer
    // one; the expected result is the same invalid-JSON message a syntax error gets.
    const std::string deep = R"({"type": "object", "properties": )" + repeat(R"({"a": )", 100'000) + "{}" +
                             std::string(100'000, '}') + "}";
    test::write(repo.path(), "deep.schema.json", deep);
    const auto checked = contracts::validate_json_schemas(repo.path(), repo.path(), "deep.schema.json");
    ASSERT_FALSE(checked);
    EXPECT_EQ(checked.error().message(), "Invalid JSON in deep.schema.json");
}

// The rendering's size in bytes.
std::size_t size_of(const tui::Text &text)
{
    // Only span contents are counted: line breaks and styling add nothing, so an empty line
    // contributes zero bytes.
    std::size_t bytes = 0;
    for (const tui::Line &line : text) {
        for (const tui::Span &span : line.spans) {
            bytes += span.content.size();
        }
    }
    return bytes;
}

TEST(HostileInputs, DeeplyNestedMarkdownRendersToBoundedOutput)
{
    for (const std::string &markdown : {
             // Quote markers, bullet markers, ordered-list markers, quote and bullet alternating,
             // emphasis stars and brackets, each 100,000 deep (the alternating case 50,000 pairs).
             std::string(100'000, '>') + " deep\n",
             repeat("- ", 100'000) + "deep\n",
             repeat("1. ", 100'000) + "deep\n",
             repeat("> - ", 50'000) + "deep\n",
             repeat("*", 100'000) + "deep" + repeat("*", 100'000) + "\n",
             std::string(100'000, '[') + "deep" + std::string(100'000, ']') + "\n",
         }) {
        const tui::Text text = tui::render_markdown(markdown, 80);
        ASSERT_FALSE(text.empty());
        // The bound keeps output linear in the input: for the first case, 100,006 input bytes
        // allow at most 2 × 100,006 + 200 = 200,212 output bytes.
        EXPECT_LE(size_of(text), 2 * markdown.size() + 200) << markdown.substr(0, 10);
    }

    // A deep quote continued over many lines repeats its prefix on each: 64 levels of it at most.
    const std::string continued = std::string(20'000, '>') + " a\n" + repeat("b\n", 20'000);
    const tui::Text lines = tui::render_markdown(continued, 80);
    // One line for the opening quote plus one for each of the 20,000 "b" lines; the last one's
    // first span is 64 pairs of "> " (128 bytes), not 20,000.
    ASSERT_EQ(lines.size(), 20'001U);
    EXPECT_EQ(lines.back().spans.front().content, repeat("> ", 64));

    // A long line of zero-width characters followed by thousands of empty quotes: the blank-line rule must
    // not measure that line again for each of them.
    const std::string zero_width = repeat("\u200b", 20'000) + "\n\n" + repeat(">\n\n", 20'000);
    const tui::Text shown = tui::render_markdown(zero_width, 80);
    EXPECT_EQ(shown.size(), 1U);
}

TEST(HostileInputs, AFolderWithManyEntriesIsListedNumberedAndSearched)
{
    test::TempRepo repo;
    repo.init();
    const fs::path patches = repo.path() / "workflow/patches";
    const std::string text = std::string(k_head) + "---\n";
    constexpr int k_entries = 10'000;
    for (int i = 1; i <= k_entries; ++i) {
        // IDs are padded to four digits, so 1 becomes 0001 while 10,000 needs five digits and
        // comes out as 10000.
        test::write(patches, model::format_item_id(static_cast<std::uint64_t>(i), 4) + "-p.md", text);
    }

    const auto items = model::list_items(repo.path(), model::ItemKind::patch);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), static_cast<std::size_t>(k_entries));
    // The listing goes by number, not by name: as strings, "10000-p.md" would sort before
    // "1001-p.md" and could not be last.
    EXPECT_EQ(items->front().filename(), "0001-p.md");
    EXPECT_EQ(items->back().filename(), "10000-p.md");
    EXPECT_EQ(model::next_item_number(patches), static_cast<std::uint32_t>(k_entries + 1));
    // A bare number resolves to its file among 10,000 entries.
    EXPECT_EQ(model::resolve_item(repo.path(), "7777", model::ItemKind::patch), patches / "7777-p.md");

    const auto listed =
        commands::item_status(test::place(repo.path()), std::nullopt,
                              commands::StatusCommand{commands::StatusListArgs{}}, model::ItemKind::patch);
    ASSERT_TRUE(listed) << listed.error().message();
    // One output line per patch.
    EXPECT_EQ(listed->size(), static_cast<std::size_t>(k_entries));
}

TEST(HostileInputs, FileNamesThatAreNotUtf8AreShownAsUnknownAndStillWork)
{
    test::TempRepo repo;
    repo.init();
    const std::string text = std::string(k_head) + "---\n\n# Item\n";
    test::write(repo.path(), "workflow/patches/0001-fix.md", text);
    // Names containing bytes that are not valid UTF-8, for a patch, a workstream folder and a
    // schema file inside it.
    test::write(repo.path(), "workflow/patches/0002-caf\xe9.md", text);
    test::write(repo.path(), "workflow/patches/\xff\xfe.md", text);
    test::write(repo.path(), "workflow/workstreams/002-\xff/STATUS.md", text);
    test::write(repo.path(), "workflow/workstreams/002-\xff/contracts/schemas/\xe9.schema.json", "{}");

    const auto listed =
        commands::item_status(test::place(repo.path()), std::nullopt,
                              commands::StatusCommand{commands::StatusListArgs{}}, model::ItemKind::patch);
    ASSERT_TRUE(listed);
    // 0001-fix keeps its name; the two unreadable names show as the same placeholder with their
    // fields intact.
    EXPECT_EQ(*listed,
              (CommandOutput{"0001-fix: open | 2024-01-01 | s", "<unknown-patch>: open | 2024-01-01 | s",
                             "<unknown-patch>: open | 2024-01-01 | s"}));

    // The workstream is found by its number, 002, even though the rest of its folder name is
    // unreadable.
    const auto changed = commands::run_status(
        test::place(repo.path()),
        commands::StatusArgs{std::nullopt, commands::StatusCommand{
                                               commands::StatusSetArgs{"002", "completed", {}, {}, false}}});
    ASSERT_TRUE(changed) << changed.error().message();
    EXPECT_EQ(changed->front(), "Updated status for workstream: <unknown-workstream>");

    // Validation must also get through the schema file whose name is unreadable.
    const auto validated = commands::run_validate(test::place(repo.path()), commands::ValidateArgs{});
    ASSERT_TRUE(validated) << validated.error().message();
    // 0001 and 0002 give the next number 3; the file whose name holds no number does not raise it.
    EXPECT_EQ(model::next_item_number(repo.path() / "workflow/patches"), 3U);

    const auto items = tui::load_tracked_items(repo.path());
    ASSERT_TRUE(items) << items.error().message();
    // Four tracked items are expected, the last being the workstream, whose status shows the set
    // above; its STATUS.md still loads from the folder with the unreadable name.
    ASSERT_EQ(items->size(), 4U);
    EXPECT_EQ(items->back().name, "<unknown-workstream>");
    EXPECT_EQ(items->back().status, "completed");
    EXPECT_EQ(tui::load_artifact(items->back(), model::ItemDocument::status).substr(0, 4), "---\n");
}

} // namespace
} // namespace vrw

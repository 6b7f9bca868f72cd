/*
 * Checks reading and writing of status files. parse_status_text takes the frontmatter between
 * "---" lines as YAML, fills StatusDocument's fixed fields, keeps unknown keys in extra, and keeps
 * the text after it as the body; render_status_file writes a document back out. Parsing always
 * uses one fixed path, so error messages can be compared whole. The tests cover the order of
 * validation errors, the key order and quoting of output, and that parsing then rendering reaches
 * a fixed point. Later tests cover file reads and writes, status checks, and summaries written
 * with yaml_scalar_text.
 */
#include "model/status_document.hpp"
#include "platform/clock.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::model {
namespace {

const fs::path k_path = "/repo/workflow/patches/0001-x.md";

// Returns "parsed" on success, so a success and each error fit one string comparison.
std::string message_of(std::string_view text)
{
    auto parsed = parse_status_text(text, k_path);
    return parsed ? "parsed" : parsed.error().message();
}

// Records a test failure on a parse error, then returns an empty document so the caller can go on.
StatusDocument parse_ok(std::string_view text)
{
    auto parsed = parse_status_text(text, k_path);
    EXPECT_TRUE(parsed) << text << ": " << (parsed ? "" : parsed.error().message());
    return parsed ? *parsed : StatusDocument{};
}

std::string render_ok(const StatusDocument &document)
{
    auto text = render_status_file(document);
    EXPECT_TRUE(text) << (text ? "" : text.error().message());
    return text ? *text : std::string();
}

struct ErrorCase {
    std::string text;
    std::string message;
};

TEST(StatusDocument, ReaderChecksInOrder)
{
    // Only some messages carry the path: the frontmatter-boundary and unsupported-status messages
    // do not.
    const std::string in = " in " + k_path.string();
    const std::string no_start = "Status file must start with frontmatter";
    const std::string no_end = "Status file frontmatter must end with `---`";
    const std::string invalid = "Invalid frontmatter" + in;
    const std::string unsupported = "Unsupported status `Open`. Valid values are: proposed, open, completed";
    const std::string ok = "status: open\nsummary: s\nupdated: 2024-01-01\n";
    // The opening "---\n" must be the very first bytes, so a CRLF, a byte order mark or a leading
    // blank line all fail. The closing "---" line needs a newline and no trailing space. A key
    // must be exactly "status", not "Status". "summary: ~" and a bare "prs:" are null, not a
    // string or a list. An unknown key alone still leads to the missing-status error.
    const ErrorCase cases[] = {
        {"", no_start},
        {"---", no_start},
        {"---\r\nstatus: open\r\n---\r\n", no_start},
        {"\xEF\xBB\xBF---\nstatus: open\n---\n", no_start},
        {"\n---\nstatus: open\n---\n", no_start},
        {"---\n---\n", no_end},
        {"---\nstatus: open\n---", no_end},
        {"---\nstatus: open\n--- \n", no_end},
        {"---\n\n---\n", "Missing required `status` field" + in},
        {"---\n# just a comment\n---\n", "Missing required `status` field" + in},
        {"---\nstatus: open\nsummary: [\n---\n", invalid},
        {"---\nsummary: a\nsummary: b\n---\n", invalid},
        {"---\n- status\n---\n", invalid},
        {"---\nnull\n---\n", invalid},
        {"---\n!t {status: open}\n---\n", invalid},
        {"---\na: 1\n---\n", "Missing required `status` field" + in},
        {"---\n1: x\n---\n", "Frontmatter keys must be strings" + in},
        {"---\n[a]: x\nstatus: 1\n---\n", "Frontmatter keys must be strings" + in},
        {"---\nstatus: Open\n---\n", unsupported},
        {"---\nstatus: 1\n---\n", "`status` must be a string" + in},
        {"---\nsummary: 2\nstatus: Open\n---\n", "`summary` must be a string" + in},
        {"---\nstatus: open\nsummary: s\nupdated: 20240101\n---\n", "`updated` must be a string" + in},
        {"---\nstatus: open\nsummary: ~\n---\n", "`summary` must be a string" + in},
        {"---\nprs: 7\n---\n", "`prs` must be a list" + in},
        {"---\nprs:\n---\n", "`prs` must be a list" + in},
        {"---\nprs: [-1]\n---\n", "`prs` entries must be numbers" + in},
        {"---\nprs: [1.5]\n---\n", "`prs` entries must be numbers" + in},
        {"---\nprs: ['7']\n---\n", "`prs` entries must be numbers" + in},
        {"---\nStatus: open\nsummary: s\nupdated: d\n---\n", "Missing required `status` field" + in},
        {"---\nstatus: open\nupdated: d\n---\n", "Missing required `summary` field" + in},
        {"---\nstatus: open\n---\n", "Missing required `summary` field" + in},
        {"---\nstatus: open\nsummary: s\n---\n", "Missing required `updated` field" + in},
        // A "---" line inside a block scalar still ends the frontmatter.
        {"---\nstatus: open\nsummary: |\n  a\n---\n  b\nupdated: d\n---\n",
         "Missing required `updated` field" + in},
    };
    // Each message is compared in full, so each case pins both which check fails first and the
    // text. For example, "summary: 2" placed before "status: Open" reports the summary.
    for (const auto &c : cases) {
        EXPECT_EQ(message_of(c.text), c.message) << c.text;
    }
    // The same fields inside proper markers parse, so each failing case fails only for what it
    // changes.
    EXPECT_EQ(message_of("---\n" + ok + "---\n"), "parsed");
}

TEST(StatusDocument, ReadsFieldsExtraKeysAndBody)
{
    // Tags on the fixed fields' keys and values are dropped, and quoting keeps "20240101" a
    // string. Unknown keys go to extra with their tags, ordered by bytes so "Alpha" comes first,
    // and the empty "beta:" is stored as a null Value. The body starts right after the closing
    // line, leading blank line included.
    const StatusDocument doc = parse_ok("---\n"
                                        "zeta: 1\n"
                                        "!t status: !s completed\n"
                                        "summary: 'Quoted: yes'\n"
                                        "updated: '20240101'\n"
                                        "prs: [3, !n 5]\n"
                                        "Alpha: !x [a]\n"
                                        "beta:\n"
                                        "---\n"
                                        "\n"
                                        "# Body\n"
                                        "text");
    EXPECT_EQ(doc.status, "completed");
    EXPECT_EQ(doc.summary, "Quoted: yes");
    EXPECT_EQ(doc.updated, "20240101");
    EXPECT_EQ(doc.prs, (std::vector<std::uint64_t>{3, 5}));
    ASSERT_EQ(doc.extra.size(), 3u);
    EXPECT_EQ(doc.extra.begin()->first, "Alpha");
    EXPECT_EQ(extra_value(doc, "Alpha"),
              yaml::Value::tagged("!x", yaml::Value::sequence({yaml::Value::string("a")})));
    EXPECT_EQ(extra_value(doc, "beta"), yaml::Value());
    EXPECT_EQ(extra_value(doc, "zeta"), yaml::Value::integer(1));
    // Lookup in extra is case-sensitive.
    EXPECT_FALSE(extra_value(doc, "Zeta"));
    EXPECT_EQ(doc.body, "\n# Body\ntext");

    // An empty list gives an empty vector, while an absent prs key gives no value. The largest
    // 64-bit number is accepted.
    EXPECT_EQ(parse_ok("---\nstatus: open\nsummary: s\nupdated: 2024-01-01\nprs: []\n---\n").prs,
              std::vector<std::uint64_t>{});
    EXPECT_FALSE(parse_ok("---\nstatus: open\nsummary: s\nupdated: 2024-01-01\n---\n").prs);
    EXPECT_EQ(parse_ok("---\nstatus: open\nsummary: s\nupdated: x\nprs: [18446744073709551615]\n---\n").prs,
              std::vector<std::uint64_t>{18446744073709551615ULL});
    // Keys that differ only by a tag reach the same field: the later one wins.
    EXPECT_EQ(parse_ok("---\nstatus: open\n!t status: proposed\nsummary: s\nupdated: x\n---\n").status,
              "proposed");
}

TEST(StatusDocument, WritesFixedKeysThenExtraKeysInByteOrder)
{
    StatusDocument doc;
    doc.status = "open";
    doc.summary = "Fix: the login";
    doc.updated = "2024-05-01";
    doc.prs = std::vector<std::uint64_t>{42, 7};
    doc.extra.emplace("zeta", yaml::Value::integer(1));
    doc.extra.emplace("beta", yaml::Value::string("true"));
    doc.extra.emplace("Alpha", yaml::Value::sequence({}));
    doc.extra.emplace(
        "github", yaml::Value::mapping(
                      {{yaml::Value::string("issue"),
                        yaml::Value::mapping({{yaml::Value::string("number"), yaml::Value::integer(12)}})}}));
    doc.body = "\n\n# Title\nline";
    // Fixed keys come first in a set order, then extra keys in byte order, upper case first. prs
    // keeps its given order and is not sorted. Text that would read back as another type is
    // quoted, so "true" stays a string. A blank line precedes the closing marker. Leading newlines
    // of the body become one blank line, and a final newline is added.
    EXPECT_EQ(render_ok(doc), "---\n"
                              "status: open\n"
                              "summary: 'Fix: the login'\n"
                              "updated: 2024-05-01\n"
                              "prs:\n"
                              "- 42\n"
                              "- 7\n"
                              "Alpha: []\n"
                              "beta: \"true\"\n"
                              "github:\n"
                              "  issue:\n"
                              "    number: 12\n"
                              "zeta: 1\n"
                              "\n"
                              "---\n"
                              "\n"
                              "# Title\n"
                              "line\n");

    doc.prs = std::vector<std::uint64_t>{};
    doc.extra.clear();
    // A body of only newlines writes nothing after the closing marker.
    doc.body = "\n\n";
    EXPECT_EQ(render_ok(doc),
              "---\nstatus: open\nsummary: 'Fix: the login'\nupdated: 2024-05-01\nprs: []\n\n---\n");
    doc.prs.reset();
    // A body that starts with a space still gets the blank line before it.
    doc.body = " indented\n";
    EXPECT_EQ(render_ok(doc), "---\nstatus: open\nsummary: 'Fix: the login'\nupdated: 2024-05-01\n\n---\n\n"
                              " indented\n");

    // A string that is not UTF-8 makes rendering fail.
    doc.extra.emplace("bad", yaml::Value::string("\xff"));
    auto failed = render_status_file(doc);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().message(), "Failed to render status frontmatter");
}

// `updated` is written plain when it is a calendar date, and quoted as any string otherwise.
TEST(StatusDocument, WritesUpdatedPlainOnlyAsADate)
{
    // "yes" and the date with a time are quoted while "May 1" stays plain. Quoting therefore
    // follows what a plain scalar would read back as, not just whether the text is a date.
    const struct {
        const char *updated;
        const char *line;
    } cases[] = {
        {"2024-05-01", "updated: 2024-05-01\n"},
        {"yes", "updated: \"yes\"\n"},
        {"2024-05-01 10:00:00", "updated: \"2024-05-01 10:00:00\"\n"},
        {"May 1", "updated: May 1\n"},
    };
    for (const auto &c : cases) {
        StatusDocument doc;
        doc.status = "open";
        doc.summary = "s";
        doc.updated = c.updated;
        EXPECT_EQ(render_ok(doc), "---\nstatus: open\nsummary: s\n" + std::string(c.line) + "\n---\n");
    }
}

TEST(StatusDocument, RewritingIsStable)
{
    const char *files[] = {
        "---\nstatus: open\nsummary: s\nupdated: 2024-01-01\n---\n",
        "---\n# comment\nupdated: 2024-01-01 # trailing\nsummary: >\n  folded\n  text\nstatus: proposed\n"
        "github: {issue: {id: 1, number: 2, url: 'https://x/1'}, sub_issues: []}\nzz: !t "
        "\"5\"\n---\n\n\nbody",
        "---\nstatus: completed\nsummary: \"multi\\nline\\n---\\nsummary\"\nupdated: '2024'\nprs: [1, 2]\n"
        "'true': 'null'\n'': ''\nnested: [[a, {b: ~}], '---', '...']\n---\nbody\n",
        // Tags that the short forms "!!a,b" and "!x[1]" would not read back as.
        "---\nstatus: open\nsummary: s\nupdated: d\nk: !<tag:yaml.org,2002:a,b> v\nl: [!<!x[1]> y]\n---\n",
    };
    // Each file is parsed, rendered, parsed again and rendered again. The fields and extra must
    // survive, and the second render must equal the first. The inputs include comments, folded and
    // escaped scalars, flow mappings, a "---" inside a string, and an empty key.
    for (const char *file : files) {
        const StatusDocument doc = parse_ok(file);
        const std::string once = render_ok(doc);
        const StatusDocument again = parse_ok(once);
        EXPECT_EQ(again.status, doc.status);
        EXPECT_EQ(again.summary, doc.summary);
        EXPECT_EQ(again.updated, doc.updated);
        EXPECT_EQ(again.prs, doc.prs);
        EXPECT_EQ(again.extra, doc.extra);
        EXPECT_EQ(render_ok(again), once) << once;
    }
}

// An extra key's integer through a status write: one that no 64-bit type holds keeps its digits as written
// and stays an integer; one that fits is written in decimal.
TEST(StatusDocument, ExtraIntegersKeepTheirValueThroughAWrite)
{
    // Values past 64 bits keep their sign, leading zeros and base prefix. Values that fit are
    // rewritten in decimal: "+12" loses its sign, 0x1F becomes 31 and 0o17 becomes 15. A tagged
    // value, a list element and a mapping key and value are covered too.
    const struct {
        const char *written;
        const char *rewritten; // what follows "ticket_id:"
    } cases[] = {
        {"123456789012345678901", " 123456789012345678901"},
        {"-9223372036854775809", " -9223372036854775809"},
        {"18446744073709551616", " 18446744073709551616"},
        {"+123456789012345678901", " +123456789012345678901"},
        {"00018446744073709551616", " 00018446744073709551616"},
        {"0x10000000000000000", " 0x10000000000000000"},
        {"0o2000000000000000000000", " 0o2000000000000000000000"},
        {"-123456789012345678901234567890123456789012345678901234567890",
         " -123456789012345678901234567890123456789012345678901234567890"},
        {"9223372036854775807", " 9223372036854775807"},
        {"-9223372036854775808", " -9223372036854775808"},
        {"18446744073709551615", " 18446744073709551615"},
        {"+12", " 12"},
        {"0x1F", " 31"},
        {"0o17", " 15"},
        {"!big 123456789012345678901", " !big 123456789012345678901"},
        {"[123456789012345678901, 1]", "\n- 123456789012345678901\n- 1"},
        {"{99999999999999999999: 99999999999999999998}", "\n  99999999999999999999: 99999999999999999998"},
    };
    for (const auto &c : cases) {
        const std::string head = "---\nstatus: open\nsummary: s\nupdated: 2024-01-01\n";
        StatusDocument doc = parse_ok(head + "ticket_id: " + c.written + "\n---\n");
        // set_status changes the document first, so the integers go through a real update before
        // rendering.
        ASSERT_TRUE(set_status(doc, "completed"));
        const std::string written = render_ok(doc);
        EXPECT_EQ(written, "---\nstatus: completed\nsummary: s\nupdated: 2024-01-01\nticket_id:" +
                               std::string(c.rewritten) + "\n\n---\n")
            << c.written;
        const StatusDocument again = parse_ok(written);
        EXPECT_EQ(again.extra, doc.extra) << c.written;
        const auto value = extra_value(again, "ticket_id");
        ASSERT_TRUE(value) << c.written;
        // Selects the integer to inspect: the first list element, the first mapping value, or the
        // untagged scalar.
        const yaml::Value &scalar = value->is_sequence()  ? value->as_sequence().front()
                                    : value->is_mapping() ? value->as_mapping().front().second
                                                          : value->untagged();
        EXPECT_EQ(scalar.kind(), yaml::Value::Kind::integer) << c.written;
        EXPECT_EQ(render_ok(again), written) << c.written;
    }
}

TEST(StatusDocument, ReadsAndWritesFiles)
{
    test::TempDir dir;
    const fs::path path = dir.path() / "STATUS.md";

    // A missing file and a file that is not UTF-8 give the same read error.
    auto missing = parse_status_file(path);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to read " + path.string());
    test::write(dir.path(), "STATUS.md", "---\nstatus: open\nsummary: \xff\nupdated: d\n---\n");
    auto not_utf8 = parse_status_file(path);
    ASSERT_FALSE(not_utf8);
    EXPECT_EQ(not_utf8.error().message(), "Failed to read " + path.string());

    test::write(dir.path(), "STATUS.md",
                "---\nstatus: proposed\nsummary: s\nupdated: d\n---\nold body that is long\n");
    auto doc = parse_status_file(path);
    ASSERT_TRUE(doc);
    ASSERT_TRUE(set_status(*doc, "completed"));
    // An empty summary is written as quoted empty text, and touch_updated sets today's date,
    // matched through today_string. The shorter new body must fully replace the longer old one.
    set_summary(*doc, "");
    touch_updated(*doc);
    doc->body = "new";
    ASSERT_TRUE(write_status_file(dir.path(), *doc, path));
    EXPECT_EQ(test::read(dir.path(), "STATUS.md"),
              "---\nstatus: completed\nsummary: \"\"\nupdated: " + today_string() + "\n\n---\n\nnew\n");

    // Writing into a folder that does not exist fails, and the error names the target path.
    auto unwritable = write_status_file(dir.path(), *doc, dir.path() / "missing" / "STATUS.md");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error().message(),
              "Failed to write " + (dir.path() / "missing" / "STATUS.md").string());
}

TEST(StatusDocument, StatusChecks)
{
    for (const char *valid : {"proposed", "open", "completed"}) {
        EXPECT_TRUE(check_status(valid)) << valid;
    }
    // Values must match exactly: no case folding and no trimming.
    for (const char *invalid : {"Open", " open", "open ", "", "done"}) {
        auto checked = check_status(invalid);
        ASSERT_FALSE(checked);
        EXPECT_EQ(checked.error().message(), "Unsupported status `" + std::string(invalid) +
                                                 "`. Valid values are: proposed, open, completed");
    }
    StatusDocument doc;
    doc.status = "open";
    // A rejected set_status leaves the previous status in place.
    EXPECT_FALSE(set_status(doc, "closed"));
    EXPECT_EQ(doc.status, "open");
}

// New items write their summary line with yaml_scalar_text; it must read back as the exact text.
TEST(StatusDocument, ScalarTextSummariesReadBack)
{
    // The titles start with YAML's special characters, look like other types, contain a "---"
    // line, or are empty. Each is tried alone and with a sentence appended, and the summary must
    // read back byte for byte.
    const char *titles[] = {"Plain Title",  "Fix: Login",  "Tag #1",
                            "[Draft] Idea", "{{title}}",   "\"Quoted\"",
                            "It's Here",    "true",        "1",
                            "& Co",         "*Star",       "!Bang",
                            "| Pipe",       "> Arrow",     "% Done",
                            "@Handle",      "`Tick`",      "- Dash",
                            "? Question",   "Caf\xC3\xA9", "\xF0\x9F\x9A\x80 Launch",
                            " Padded ",     "a\n---\nb",   ""};
    for (const char *title : titles) {
        for (const std::string &summary :
             {std::string(title), std::string(title) + " is active and ready for "
                                                       "implementation."}) {
            const std::string file = "---\nstatus: open\nsummary: " + yaml::yaml_scalar_text(summary) +
                                     "\nupdated: 2024-01-01\n---\n\n# " + title + "\n";
            EXPECT_EQ(parse_ok(file).summary, summary) << file;
        }
    }
}

} // namespace
} // namespace vrw::model

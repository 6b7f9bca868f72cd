/*
 * Tests item creation: the exact line counts and heading layout of the templates, how
 * create_workstream and create_patch number, name and fill new items, how fill_template
 * substitutes placeholders, and which names or existing entries are refused. Expected file
 * contents are built by filling the same templates with the title and today's date, so the checks
 * compare whole files byte for byte, and parsed STATUS.md fields confirm the written frontmatter
 * reads back.
 */
#include "model/creation.hpp"
#include "model/naming.hpp"
#include "model/status_document.hpp"
#include "model/templates.hpp"
#include "platform/clock.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::model {
namespace {

// Fills only the title and date placeholders of the named template, title pair first; any other
// placeholder stays as written.
std::string with_title(std::string_view name, std::string_view title)
{
    return fill_template(templates::get(name),
                         {{"{{WORKSTREAM_TITLE}}", std::string(title)}, {"{{TODAY}}", today_string()}});
}

TEST(Templates, LineCountsAndLayout)
{
    const std::pair<const char *, int> expected[] = {
        {"workstream/STATUS.md", 10}, {"workstream/spec.md", 48},  {"workstream/ux.md", 92},
        {"workstream/plan.md", 52},   {"workstream/tasks.md", 25}, {"workstream/decisions-README.md", 5},
        {"patch/patch.md", 32},
    };
    // Counting '\n' equals the line count only because each template must end in exactly one
    // newline, which the next check enforces.
    for (const auto &[name, lines] : expected) {
        const std::string_view text = templates::get(name);
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), lines) << name;
        EXPECT_TRUE(text.ends_with("\n") && !text.ends_with("\n\n")) << name;
        EXPECT_EQ(text.find('\r'), std::string_view::npos) << name;
        // Every heading stands between two empty lines.
        for (std::size_t at = text.find("\n#"); at != std::string_view::npos; at = text.find("\n#", at + 1)) {
            EXPECT_TRUE(text.substr(0, at).ends_with("\n")) << name << " at " << at;
            EXPECT_EQ(text.substr(text.find('\n', at + 1), 2), "\n\n") << name << " at " << at;
        }
    }
}

TEST(CreateWorkstream, NextNumberFolderAndFiles)
{
    test::TempRepo repo;
    repo.init();
    fs::create_directories(repo.path() / "workflow/workstreams/003-older");
    // The existing 003 folder makes the next number 004, and the title becomes a lowercase,
    // hyphenated slug.
    EXPECT_EQ(create_workstream(repo.path(), "Billing Export").value(),
              "workflow/workstreams/004-billing-export");

    const fs::path folder = repo.path() / "workflow/workstreams/004-billing-export";
    for (const char *file : {"STATUS.md", "spec.md", "ux.md", "plan.md", "tasks.md"}) {
        EXPECT_EQ(test::read(folder, file), with_title(std::string("workstream/") + file, "Billing Export"))
            << file;
    }
    EXPECT_EQ(test::read(folder, "decisions/README.md"),
              with_title("workstream/decisions-README.md", "Billing Export"));
    EXPECT_FALSE(fs::exists(folder / "contracts"));

    const StatusDocument status = parse_status_file(folder / "STATUS.md").value();
    EXPECT_EQ(status.status, "open");
    EXPECT_EQ(status.summary, "Billing Export is active and ready for implementation.");
    EXPECT_EQ(status.updated, today_string());
    // A new workstream starts with no PRs recorded.
    EXPECT_FALSE(status.prs);
}

TEST(CreateWorkstream, AwkwardTitlesReadBackExactly)
{
    test::TempRepo repo;
    repo.init();
    // Each name would change meaning if written bare into YAML (a map, a boolean, an anchor, an
    // alias, a tag, a block scalar, a sequence, a comment, a flow collection, a directive or a
    // reserved character), so the summary must still read back exactly.
    for (const char *name :
         {"key: value", "issue #12", "[draft] plan", "'quoted'", "\"double\"", "true", "{{x}}", "%done",
          "&anchor", "*star", "!bang", "| pipe", "> fold", "- dash", "@at", "`tick`"}) {
        const fs::path folder = repo.path() / create_workstream(repo.path(), name).value();
        const auto status = parse_status_file(folder / "STATUS.md");
        ASSERT_TRUE(status) << name << ": " << status.error().message();
        EXPECT_EQ(status->summary, title_from_slug(name) + " is active and ready for implementation.")
            << name;
        EXPECT_NE(test::read(folder, "spec.md").find("# Feature Spec: " + title_from_slug(name) + "\n"),
                  std::string::npos);
    }
}

TEST(CreateWorkstream, DatePlaceholderInTheNameGetsTheDate)
{
    test::TempRepo repo;
    repo.init();
    const fs::path folder = repo.path() / create_workstream(repo.path(), "at {{TODAY}}").value();
    // The braces drop out of the slug, yet the files show the date: the title's own placeholder
    // gets filled by the later date pair.
    EXPECT_EQ(folder.filename(), "001-at-today");
    for (const char *file : {"spec.md", "ux.md", "plan.md", "tasks.md", "decisions/README.md"}) {
        EXPECT_NE(test::read(folder, file).find("At " + today_string()), std::string::npos) << file;
    }
}

TEST(FillTemplate, ValuesAreSearchedOnlyByLaterPairs)
{
    // Traced: {{A}} becomes "{{B}}{{A}}", giving "{{B}}{{A}} {{B}}"; then every {{B}} becomes "b",
    // giving "b{{A}} b". The inserted {{A}} stays because its pair came earlier.
    EXPECT_EQ(fill_template("{{A}} {{B}}", {{"{{A}}", "{{B}}{{A}}"}, {"{{B}}", "b"}}), "b{{A}} b");
}

TEST(CreateItems, NamesWithoutLettersCreateNothing)
{
    test::TempRepo repo;
    fs::create_directories(repo.path() / "workflow/workstreams");
    // Empty, punctuation only, dashes only, and a name made only of non-ASCII bytes: none counts
    // as having a letter or digit.
    for (const char *name : {"", "?!", "---", "\xC3\xA9\xC3\xA8"}) {
        EXPECT_EQ(create_workstream(repo.path(), name).error().message(),
                  "Name must contain at least one letter or digit.");
        EXPECT_EQ(create_patch(repo.path(), name).error().message(),
                  "Name must contain at least one letter or digit.");
    }
    // A refused patch does not even create its folder, and no workstream folder is left behind.
    EXPECT_FALSE(fs::exists(repo.path() / "workflow/patches"));
    EXPECT_TRUE(fs::is_empty(repo.path() / "workflow/workstreams"));
}

TEST(CreatePatch, CreatesTheFolderAndNumbersOnward)
{
    test::TempRepo repo;
    fs::create_directories(repo.path() / "workflow/workstreams");
    EXPECT_EQ(create_patch(repo.path(), "Fix login").value(), "workflow/patches/0001-fix-login.md");
    // The same title twice is allowed; only the number differs.
    EXPECT_EQ(create_patch(repo.path(), "Fix login").value(), "workflow/patches/0002-fix-login.md");
    test::write(repo.path(), "workflow/patches/9999-last.md", "");
    // After 9999 the width grows to five digits rather than wrapping.
    EXPECT_EQ(create_patch(repo.path(), "x").value(), "workflow/patches/10000-x.md");

    const StatusDocument status =
        parse_status_file(repo.path() / "workflow/patches/0001-fix-login.md").value();
    EXPECT_EQ(status.summary, "Fix Login is active and ready for implementation.");
    EXPECT_EQ(test::read(repo.path(), "workflow/patches/0001-fix-login.md"),
              fill_template(templates::get("patch/patch.md"),
                            {{"{{PATCH_TITLE}}", "Fix Login"}, {"{{TODAY}}", today_string()}}));
}

TEST(CreateWorkstream, ExistingEntryOfThatNameIsRefused)
{
    test::TempRepo repo;
    repo.init();
    fs::create_directories(repo.path() / "elsewhere");
    // Numbering skips links, so the link's name is the one the next workstream would take.
    fs::create_directory_symlink(repo.path() / "elsewhere", repo.path() / "workflow/workstreams/001-a");
    EXPECT_EQ(create_workstream(repo.path(), "a").error().message(),
              "Workstream already exists: " + (repo.path() / "workflow/workstreams/001-a").string());
}

} // namespace
} // namespace vrw::model

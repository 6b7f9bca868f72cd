// What `github sync` sends when a clone holds symbolic links: a file whose text goes into an issue is read
// only where it lies in the work tree, outside `.git`, once every link is followed.

#include "commands/github.hpp"
#include "github/fake_gh.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

using test::GithubRepo;

// A marker written into every file a sync must never read, so that finding it in an issue body
// would show the leak.
constexpr std::string_view k_secret = "SECRET-TOKEN-4f1c";

// Sync arguments naming one item: a workstream number such as 001, a workstream folder name or a
// patch file name, as the cases use.
commands::GithubSyncArgs target(std::string reference)
{
    commands::GithubSyncArgs args;
    args.target = std::move(reference);
    return args;
}

TEST(GithubSyncLinks, AFileLinkedOutOfTheWorkTreeOrIntoGitFailsTheItemBeforeAnyCall)
{
    // Outside the repository: a credentials file and copies of a status file, a patch and a whole
    // workstream, each holding the marker, for the links to point at.
    test::TempDir outside;
    test::write(outside.path(), "credentials", "aws_secret_access_key = " + std::string(k_secret) + "\n");
    test::write(outside.path(), "STATUS.md", test::status_text("open", std::string(k_secret)));
    test::write(outside.path(), "0001-fix.md", test::status_text("open") + std::string(k_secret) + "\n");
    for (const char *file : {"STATUS.md", "spec.md", "ux.md", "plan.md", "tasks.md"}) {
        test::write(outside.path(), fs::path("002-beta") / file,
                    test::status_text("open", std::string(k_secret)));
    }
    const fs::path alpha = "workflow/workstreams/001-alpha";
    struct Case {
        const char *what;
        fs::path link;      // relative to the root; replaced by a link
        fs::path link_text; // relative: to the link's folder; absolute: as it is
        std::string reference;
        fs::path failing; // relative to the root
    };
    const Case cases[] = {
        {"a document linked to an absolute path outside", alpha / "spec.md", outside.path() / "credentials",
         "001", alpha / "spec.md"},
        {"a document linked to a relative path outside", alpha / "ux.md", "", "001", alpha / "ux.md"},
        {"a document linked to the process environment", alpha / "plan.md", "/proc/self/environ", "001",
         alpha / "plan.md"},
        {"a document linked to .git/config", alpha / "tasks.md", "../../../.git/config", "001",
         alpha / "tasks.md"},
        {"a document linked to .git/config in another letter case", alpha / "tasks.md",
         "../../../.GIT/config", "001", alpha / "tasks.md"},
        {"a document linked into a nested repository's .git", alpha / "spec.md",
         "../../../vendor/.git/config", "001", alpha / "spec.md"},
        {"a status file linked outside", alpha / "STATUS.md", outside.path() / "STATUS.md", "001",
         alpha / "STATUS.md"},
        {"a patch file linked outside", "workflow/patches/0001-fix.md", outside.path() / "0001-fix.md",
         "0001-fix.md", "workflow/patches/0001-fix.md"},
        {"a workstream folder linked outside", "workflow/workstreams/002-beta", outside.path() / "002-beta",
         "002-beta", "workflow/workstreams/002-beta/STATUS.md"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        GithubRepo repo;
        repo.add_workstream("001-alpha");
        // The repository's .git/config, a nested repository's .git/config and a .GIT folder all
        // hold the marker, so following a link into any of them would put it in an issue body.
        test::write(repo.path(), ".git/config",
                    "[http]\n\textraheader = AUTHORIZATION: basic " + std::string(k_secret) + "\n");
        test::write(repo.path(), "vendor/.git/config", "token = " + std::string(k_secret) + "\n");
        // As a file system that ignores case finds `.git/config` under this name.
        test::write(repo.path(), ".GIT/config", "token = " + std::string(k_secret) + "\n");
        const fs::path link = repo.path() / c.link;
        fs::create_directories(link.parent_path());
        // The file add_workstream wrote is removed so the link can take its name; for the 002-beta
        // folder nothing exists yet and remove does nothing.
        fs::remove(link);
        // For ux.md the relative path climbs from the workstream folder out of the repository root
        // to the outside credentials file.
        const fs::path text = c.link_text.empty()
                                  ? fs::relative(outside.path() / "credentials", link.parent_path())
                                  : c.link_text;
        fs::create_symlink(text, link);

        // The error names the link's path in the repository, not its target; for a linked
        // workstream folder it names the STATUS.md inside it.
        EXPECT_EQ(test::lines_or_error(repo.sync(target(c.reference))),
                  "error: Failed to read " + (repo.path() / c.failing).string());
        // No client call at all: the item fails while its files are read, before any issue is
        // created.
        EXPECT_TRUE(repo.gh().calls().empty());
    }
}

TEST(GithubSyncLinks, LinksThatStayInTheWorkTreeAreFollowedAlsoUnderALinkedRoot)
{
    GithubRepo repo;
    const fs::path alpha = repo.add_workstream("001-alpha");
    test::write(repo.path(), "docs/spec.md", "# The shared spec\n");
    fs::remove(repo.path() / alpha / "spec.md");
    // Three levels up from the workstream folder is the repository root, so this link stays inside
    // the work tree and is followed.
    fs::create_symlink("../../../docs/spec.md", repo.path() / alpha / "spec.md");
    test::TempDir elsewhere;
    // Running through a link to the root means the root must be resolved as well, or every
    // resolved file would look outside the tree.
    fs::create_directory_symlink(repo.path(), elsewhere.path() / "repo");

    EXPECT_EQ(test::lines_or_error(commands::run_github(test::place({}, elsewhere.path() / "repo"),
                                                        commands::GithubArgs{target("001")},
                                                        test::FakeGh::environment())),
              "Synced workstream: 001-alpha -> #1\n");
    const auto calls = repo.gh().calls();
    // A full sync of one workstream; the second call's body carries the linked spec's text, read
    // through the link.
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_NE(calls[1].json_body()["body"].get<std::string>().find("# The shared spec"), std::string::npos);
}

} // namespace
} // namespace vrw

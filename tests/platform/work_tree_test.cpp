// Where the walk of the work tree lets a read go: links inside the tree, absolute or relative, and links
// that leave it and come back are followed; whatever ends outside it or passes a `.git` in any letter case
// is refused.

#include "platform/filesystem.hpp"
#include "platform/work_tree.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

TEST(WorkTree, ReadsFollowLinksInsideTheTreeAndRefuseOutsideAndGitInAnyCase)
{
    test::TempDir base;
    const fs::path root = base.path() / "repo";
    test::write(root, "docs/spec.md", "spec");
    test::write(root, ".git/config", "token");
    test::write(root, ".GIT/config", "token, another spelling");
    test::write(root, "vendor/.Git/config", "nested token");
    test::write(root, ".gitignore", "ignored");
    test::write(root, "git/notes.md", "notes");
    test::write(root, ".github/workflows/ci.yml", "ci");
    test::write(base.path(), "outside/secret", "secret");
    fs::create_directory_symlink(root, base.path() / "linked-repo");

    const std::string outside = "error: outside the repository's work tree";
    struct Case {
        const char *what;
        const char *link;   // made under the root first, when given
        fs::path target;    // the link's text
        fs::path path;      // read, relative to the root
        std::string result; // the text read, or "error: " and the message
    };
    const Case cases[] = {
        {"a relative link inside", "workflow/a.md", "../docs/spec.md", "workflow/a.md", "spec"},
        {"an absolute link inside", "workflow/b.md", root / "docs/spec.md", "workflow/b.md", "spec"},
        {"a link that leaves and comes back", "workflow/c.md", "../../repo/docs/spec.md", "workflow/c.md",
         "spec"},
        {"a link through the linked root", "workflow/d.md", base.path() / "linked-repo/docs/spec.md",
         "workflow/d.md", "spec"},
        {"a folder linked inside", "workflow/e", "../docs", "workflow/e/spec.md", "spec"},
        {"a link outside", "workflow/f.md", "../../outside/secret", "workflow/f.md", outside},
        {"a path that climbs out", nullptr, {}, "docs/../../outside/secret", outside},
        {"a folder linked out, then back in by ..", "workflow/g", "../../outside",
         "workflow/g/../repo/docs/spec.md", "spec"},
        {".git in the path", nullptr, {}, ".git/config", outside},
        {".GIT in a link", "workflow/h.md", "../.GIT/config", "workflow/h.md", outside},
        {".Git of a nested repository", nullptr, {}, "vendor/.Git/config", outside},
        {"a link through .git and out again", "workflow/i.md", "../.git/../docs/spec.md", "workflow/i.md",
         outside},
        {"a loop of links", "workflow/j.md", "j.md", "workflow/j.md",
         "error: Too many levels of symbolic links"},
        {"names that only look like it", nullptr, {}, ".gitignore", "ignored"},
        {"a folder named git", nullptr, {}, "git/notes.md", "notes"},
        {"a folder named .github", nullptr, {}, ".github/workflows/ci.yml", "ci"},
    };
    const auto tree = WorkTree::at(root);
    ASSERT_TRUE(tree);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.link) {
            fs::create_directories((root / c.link).parent_path());
            fs::create_symlink(c.target, root / c.link);
        }
        const auto text = read_text_file_within(*tree, root / c.path);
        EXPECT_EQ(text ? *text : "error: " + text.error().message(), c.result);
    }

    // The root given through a link, the path through the real one, and the other way round.
    const auto linked = WorkTree::at(base.path() / "linked-repo");
    ASSERT_TRUE(linked);
    EXPECT_EQ(read_text_file_within(*linked, root / "workflow/a.md").value_or(""), "spec");
    EXPECT_EQ(read_text_file_within(*tree, base.path() / "linked-repo/docs/spec.md").value_or(""), "spec");
}

} // namespace
} // namespace vrw

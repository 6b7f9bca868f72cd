/*
 * Checks the path helpers behind the contract commands. It covers how an explicit target is
 * resolved against the working directory and then the repository root, which folder entries count
 * as JSON schema files, and the byte-wise, component-by-component order used to sort them.
 */
#include "contracts/contract_paths.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::contracts {
namespace {

TEST(ExplicitTarget, TypedPathFirstThenBelowTheRoot)
{
    test::TempRepo repo;
    const fs::path cwd = repo.path() / "sub";
    test::write(cwd, "here.yaml", "");
    test::write(repo.path(), "there.yaml", "");
    test::write(repo.path(), "sub/sub/both.yaml", "");
    test::write(repo.path(), "sub/both.yaml", "");
    fs::create_directories(repo.path() / "dir");

    EXPECT_EQ(explicit_target_path(repo.path(), cwd, "here.yaml"), fs::path("here.yaml")); // kept as typed
    // The file is not in the cwd, so it is found below the root and returned as an absolute root
    // path.
    EXPECT_EQ(explicit_target_path(repo.path(), cwd, "there.yaml"), repo.path() / "there.yaml");
    // Both sub/sub/both.yaml (reached from the cwd) and sub/both.yaml (below the root) exist. The
    // cwd match wins and stays as typed.
    EXPECT_EQ(explicit_target_path(repo.path(), cwd, "sub/both.yaml"), fs::path("sub/both.yaml"));
    EXPECT_EQ(explicit_target_path(repo.path(), cwd, "dir"), repo.path() / "dir"); // folders qualify
    // An absolute path that exists is returned as given.
    EXPECT_EQ(explicit_target_path(repo.path(), cwd, (repo.path() / "there.yaml").string()),
              repo.path() / "there.yaml");
    EXPECT_EQ(explicit_target_path(repo.path(), cwd, ""), repo.path() / ""); // the root, not the cwd
    // A path found in neither place gives nullopt rather than an error.
    EXPECT_EQ(explicit_target_path(repo.path(), cwd, "missing"), std::nullopt);
    EXPECT_EQ(explicit_target_path(repo.path(), cwd, "/nonexistent/x"), std::nullopt);
}

TEST(ListJsonFiles, RegularFilesWithTheExactExtensionOnly)
{
    test::TempDir dir;
    const fs::path folder = dir.path() / "schemas";
    // Only b.json and A.json qualify. The extension match is case-sensitive, a name that is only
    // .json has no extension under std::filesystem rules, and x.json.bak ends in .bak.
    for (const char *name : {"b.json", "A.json", "c.JSON", ".json", "notes.txt", "x.json.bak"}) {
        test::write(folder, name, "{}");
    }
    // A folder with the extension and a symlink to a schema are both left out; only regular files
    // themselves count.
    fs::create_directories(folder / "d.json");
    fs::create_symlink(folder / "A.json", folder / "e.json");

    auto files = list_json_files(dir.path(), "schemas");
    ASSERT_TRUE(files);
    // The list is sorted before the comparison, so the test does not depend on listing order.
    sort_by_path_bytes(*files);
    EXPECT_EQ(*files, (std::vector<fs::path>{"schemas/A.json", "schemas/b.json"}));

    // A missing folder gives an empty list, not an error.
    EXPECT_TRUE(list_json_files(dir.path(), "missing").value().empty());
    test::write(dir.path(), "file", "");
    // A regular file where the folder should be is an error that names the path relative to the
    // base.
    const auto not_a_folder = list_json_files(dir.path(), "file");
    ASSERT_FALSE(not_a_folder);
    EXPECT_EQ(not_a_folder.error().message(), "Failed to read file");
}

TEST(SortByPathBytes, ComponentsCompareByBytes)
{
    std::vector<fs::path> paths{"a-/b", "a/b", "b", "B", "a/B", "\xC3\xA9", "z"};
    // Components compare one at a time. "a" is a prefix of "a-", so a/B and a/b come before a-/b,
    // even though '-' (0x2D) is below '/' (0x2F). 'B' (0x42) is below 'a', and a leading byte 0xC3
    // is above 'z'.
    sort_by_path_bytes(paths);
    EXPECT_EQ(paths, (std::vector<fs::path>{"B", "a/B", "a/b", "a-/b", "b", "z", "\xC3\xA9"}));
}

} // namespace
} // namespace vrw::contracts

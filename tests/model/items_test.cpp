/*
 * Checks the item layer that names, lists and resolves workstream folders and patch files under a
 * repository's workflow folder. Each listing test creates entries in a temporary repository from
 * test::TempRepo, calls list_items or list_item_names, and compares only the file names, so both
 * order and filtering are checked. The expected orders follow one rule: leading number first, then
 * the name's bytes, with entries that have no number placed last. The resolution tests pass
 * references to resolve_item and compare either the resolved path or the error text.
 */
#include "model/items.hpp"
#include "model/naming.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vrw::model {
namespace {

// Reduces a listing to bare file names. A failed listing records a test failure with its message
// and yields an empty vector, so the caller's comparison still runs and shows the mismatch.
std::vector<std::string> names(const Result<std::vector<fs::path>> &items)
{
    EXPECT_TRUE(items) << (items ? "" : items.error().message());
    std::vector<std::string> out;
    if (items) {
        for (const fs::path &item : *items) {
            out.push_back(item.filename().string());
        }
    }
    return out;
}

// Folds either outcome into one string so a single EXPECT_EQ checks it. A success reads "resolved
// to " plus the path, which can never equal an expected error message.
std::string error_of(const Result<fs::path> &result)
{
    return result ? "resolved to " + result->string() : result.error().message();
}

TEST(Items, DisplayNames)
{
    // Patch names lose every trailing lower-case ".md": "0003-fix.md.md" gives "0003-fix" and
    // ".md" gives the empty name, while ".MD" is kept. Workstream names keep any extension and
    // ignore a trailing slash.
    EXPECT_EQ(item_display_name(ItemKind::patch, "/p/0001-a.md"), "0001-a");
    EXPECT_EQ(item_display_name(ItemKind::patch, "/p/0003-fix.md.md"), "0003-fix");
    EXPECT_EQ(item_display_name(ItemKind::patch, "/p/.md"), "");
    EXPECT_EQ(item_display_name(ItemKind::patch, "/p/0004-x.MD"), "0004-x.MD");
    EXPECT_EQ(item_display_name(ItemKind::workstream, "/w/001-a"), "001-a");
    EXPECT_EQ(item_display_name(ItemKind::workstream, "/w/001-a.md"), "001-a.md");
    EXPECT_EQ(item_display_name(ItemKind::workstream, "/w/001-a/"), "001-a");
    // A last component that is not valid UTF-8, or a path such as "/" with no file name, gets the
    // kind's placeholder instead of a name.
    EXPECT_EQ(item_display_name(ItemKind::workstream, "/w/001-\xff"), "<unknown-workstream>");
    EXPECT_EQ(item_display_name(ItemKind::patch, "/p/\xc3"), "<unknown-patch>");
    EXPECT_EQ(item_display_name(ItemKind::patch, "/"), "<unknown-patch>");
    // `item_name` gives the same names, and none where the placeholder stands.
    EXPECT_EQ(item_name(ItemKind::patch, "/p/0003-fix.md.md//"), "0003-fix");
    // The empty name is still a name here, distinct from the nullopt returned where the
    // placeholder would stand.
    EXPECT_EQ(item_name(ItemKind::patch, "/p/.md"), "");
    EXPECT_EQ(item_name(ItemKind::workstream, "/w/001-\xff"), std::nullopt);
    EXPECT_EQ(item_name(ItemKind::patch, "/"), std::nullopt);
}

TEST(Items, ListsByNumberThenByTheNamesBytes)
{
    test::TempRepo repo;
    repo.init();
    const fs::path dir = items_folder(repo.path(), ItemKind::workstream);
    // The set mixes numbered names, one with a leading zero, unnumbered names in both cases, and a
    // non-ASCII name. "01-b" and "1-a" both carry number 1, so bytes break the tie and '0' sorts
    // before '1'. "10-a" follows "2-b" because numbers compare as values, not as text.
    for (const char *name : {"\xc3\xa9", "z", "a", "Z", "10-a", "2-b", "1-c", "1-ab", "1-a", "01-b"}) {
        fs::create_directory(dir / name);
    }
    // A proper prefix first, upper case before lower case, bytes beyond ASCII last.
    EXPECT_EQ(
        names(list_items(repo.path(), ItemKind::workstream)),
        (std::vector<std::string>{"01-b", "1-a", "1-ab", "1-c", "2-b", "10-a", "Z", "a", "z", "\xc3\xa9"}));
}

TEST(Items, ListsWorkstreamsInNumberThenNameOrder)
{
    test::TempRepo repo;
    repo.init();
    const fs::path dir = items_folder(repo.path(), ItemKind::workstream);
    // "+5-x" counts as 5 and sorts between "2-a" and "010-b". A missing number sorts as
    // UINT32_MAX, so "4294967295-x" ties with the unnumbered "-x", "4294967296-x", "abc-x" and
    // "notes". Their bytes then order them: '-' before the digits, and the digits before letters.
    for (const char *name :
         {"010-b", "2-a", "001-c", "notes", "abc-x", "+5-x", "4294967296-x", "-x", "4294967295-x"}) {
        fs::create_directory(dir / name);
    }
    // A plain file and a link to a folder are left out of the workstream listing, even though both
    // have numbered names that would otherwise sort among the folders.
    test::write(dir, "003-notes.txt", "");
    fs::create_directory_symlink(dir / "001-c", dir / "004-link");
    EXPECT_EQ(names(list_items(repo.path(), ItemKind::workstream)),
              (std::vector<std::string>{"001-c", "2-a", "+5-x", "010-b", "-x", "4294967295-x", "4294967296-x",
                                        "abc-x", "notes"}));
}

TEST(Items, ListsPatchFilesOnly)
{
    test::TempRepo repo;
    repo.init();
    // An empty patches folder and a removed one both list as empty rather than failing.
    EXPECT_EQ(names(list_items(repo.path(), ItemKind::patch)), std::vector<std::string>{});
    fs::remove(items_folder(repo.path(), ItemKind::patch));
    EXPECT_EQ(names(list_items(repo.path(), ItemKind::patch)), std::vector<std::string>{});

    const fs::path dir = items_folder(repo.path(), ItemKind::patch);
    // Patch listing keeps regular files of any extension, readme.txt included. It drops the folder
    // and the symlink, even though the link points at a listed file; unnumbered readme.txt sorts
    // last.
    for (const char *name : {"0002-b.md", "0001-a.md", "readme.txt"}) {
        test::write(dir, name, "");
    }
    fs::create_directory(dir / "0000-folder");
    fs::create_symlink(dir / "0001-a.md", dir / "0000-link.md");
    EXPECT_EQ(names(list_items(repo.path(), ItemKind::patch)),
              (std::vector<std::string>{"0001-a.md", "0002-b.md", "readme.txt"}));
}

TEST(Items, ListingFailuresNameTheFolder)
{
    test::TempRepo repo;
    // A file stands where the workstreams folder belongs, so reading it fails. Listing and
    // resolving both report the same message naming the folder.
    test::write(repo.path(), "workflow/workstreams", "not a folder");
    const fs::path dir = items_folder(repo.path(), ItemKind::workstream);
    auto listed = list_items(repo.path(), ItemKind::workstream);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message(), "Failed to read " + dir.string());
    EXPECT_EQ(error_of(resolve_item(repo.path(), "001", ItemKind::workstream)),
              "Failed to read " + dir.string());
}

TEST(Items, ListsManyItemsInNumericOrder)
{
    test::TempRepo repo;
    const fs::path dir = items_folder(repo.path(), ItemKind::patch);
    fs::create_directories(dir);
    // Files are written in descending order and without zero padding, so text order would put
    // "1000-p.md" before "2-p.md". The check demands 1 through 1000 in numeric order instead.
    for (int i = 1'000; i > 0; --i) {
        test::write(dir, std::to_string(i) + "-p.md", "");
    }
    auto items = list_items(repo.path(), ItemKind::patch);
    ASSERT_TRUE(items);
    ASSERT_EQ(items->size(), 1'000u);
    for (std::size_t i = 0; i < items->size(); ++i) {
        ASSERT_EQ(items->at(i).filename(), std::to_string(i + 1) + "-p.md");
    }
}

TEST(Items, ListsNamesInOrderWithTiesInFolderOrder)
{
    test::TempRepo repo;
    repo.init();
    const fs::path dir = items_folder(repo.path(), ItemKind::workstream);
    // Names that are not UTF-8 all sort as the empty name with no number: enough of them that the sort
    // partitions rather than inserts, so that only the tie rule keeps them in the folder's order.
    std::vector<std::string> created = {"10-a", "2-b",      "1-ab", "1-a",     "01-a",
                                        "z",    "\xc3\xa9", "-x",   ".vrw_tmp"};
    for (int i = 0; i < 40; ++i) {
        created.push_back("\xff" + std::to_string(i) + "-x");
    }
    for (const std::string &name : created) {
        fs::create_directory(dir / name);
    }
    // The plain file and the .vrw_tmp folder must not appear in the names, which matches the
    // filter used below to build the expected list.
    test::write(dir, "0-file", "");

    // The expected list starts from list_directory's raw order, so stable_sort keeps tied names
    // exactly as the folder returned them.
    auto listed = list_directory(dir);
    ASSERT_TRUE(listed);
    std::vector<std::string> expected;
    for (const DirEntry &entry : *listed) {
        if (entry.type == fs::file_type::directory && entry.name != ".vrw_tmp") {
            expected.push_back(entry.name);
        }
    }
    // The listing's order, written apart from it: the leading number (none: the largest), then the bytes of
    // the name, a name that is not UTF-8 taken as empty.
    const auto key = [](const std::string &name) {
        // Every invalid name in this test begins with byte 0xff, so that first byte alone marks a
        // name as not UTF-8.
        const bool utf8 = name.front() != '\xff';
        return std::pair{utf8 ? leading_item_number(name).value_or(UINT32_MAX) : UINT32_MAX,
                         utf8 ? name : std::string()};
    };
    std::stable_sort(expected.begin(), expected.end(),
                     [&key](const std::string &a, const std::string &b) { return key(a) < key(b); });
    // There are 8 folders from the fixed list without .vrw_tmp, plus the 40 invalid names; the
    // plain file 0-file is not a directory and is excluded.
    ASSERT_EQ(expected.size(), 48u);
    EXPECT_EQ(std::vector<std::string>(expected.begin(), expected.begin() + 5),
              (std::vector<std::string>{"01-a", "1-a", "1-ab", "2-b", "10-a"}));
    EXPECT_EQ(std::vector<std::string>(expected.end() - 3, expected.end()),
              (std::vector<std::string>{"-x", "z", "\xc3\xa9"}));

    const auto names = list_item_names(repo.path(), ItemKind::workstream);
    ASSERT_TRUE(names) << names.error().message();
    ASSERT_EQ(names->size(), expected.size());
    // Each index is checked through name, c_name and display_name. The raw name keeps the invalid
    // bytes, while the display name falls back to the placeholder.
    for (std::size_t i = 0; i < names->size(); ++i) {
        const std::string &name = expected[i];
        EXPECT_EQ(names->name(i), name) << i;
        EXPECT_EQ(std::string_view(names->c_name(i)), name) << i;
        const bool utf8 = name.front() != '\xff';
        EXPECT_EQ(names->display_name(i), utf8 ? name : "<unknown-workstream>") << name;
    }
}

struct ReferenceCase {
    const char *reference;
    const char *expected; // the resolved entry name, or the error message
};

TEST(Items, ResolvesPatchReferences)
{
    test::TempRepo repo;
    repo.init();
    const fs::path dir = items_folder(repo.path(), ItemKind::patch);
    test::write(dir, "0007-fix-login.md", "");
    test::write(dir, "0008-old.md.md", "");
    test::write(dir, "-dash.md", "");
    // "7" finds nothing although "0007-fix-login.md" has number 7, so a numeric id is matched as
    // written text, not as a value. "0007-fix" fails because it is neither a full name nor the
    // bare leading digits.
    const ReferenceCase cases[] = {
        {"0007-fix-login.md", "0007-fix-login.md"},
        {"0007-fix-login", "0007-fix-login.md"},
        {"0007-fix-login.old", "0007-fix-login.md"}, // the extension is replaced, not appended
        {"0007", "0007-fix-login.md"},
        {"0008-old", "0008-old.md.md"}, // every trailing ".md" is dropped before comparing
        {"", "-dash.md"},               // no direct hit; matches the names that begin with '-'
        {"7", "Patch not found: 7. Use the numeric id or full name from workflow/patches/."},
        {"0007-fix", "Patch not found: 0007-fix. Use the numeric id or full name from workflow/patches/."},
    };
    // A case passes on either branch. A resolved path must also lie directly in the patches
    // folder.
    for (const auto &c : cases) {
        auto resolved = resolve_item(repo.path(), c.reference, ItemKind::patch);
        if (resolved) {
            EXPECT_EQ(resolved->parent_path(), dir) << c.reference;
            EXPECT_EQ(resolved->filename().string(), c.expected) << c.reference;
        } else {
            EXPECT_EQ(resolved.error().message(), c.expected) << c.reference;
        }
    }
}

TEST(Items, ResolvesWorkstreamReferences)
{
    test::TempRepo repo;
    repo.init();
    const fs::path dir = items_folder(repo.path(), ItemKind::workstream);
    // "001-2024-report" has a second number inside its name, which is used below to show that only
    // the leading id counts.
    for (const char *name : {"003-a", "003-b", "005-x", "001-2024-report"}) {
        fs::create_directory(dir / name);
    }
    test::write(dir, "005-notes.txt", "");
    fs::create_directory_symlink(dir / "001-2024-report", dir / "004-x");

    // A full name resolves directly and a unique leading id finds its folder. "004-x" is a link
    // and is reached only because it is named in full.
    EXPECT_EQ(*resolve_item(repo.path(), "003-a", ItemKind::workstream), dir / "003-a");
    EXPECT_EQ(*resolve_item(repo.path(), "001", ItemKind::workstream), dir / "001-2024-report");
    EXPECT_EQ(*resolve_item(repo.path(), "004-x", ItemKind::workstream), dir / "004-x");
    // The empty reference yields the folder path with an empty last component. "/003-a" comes back
    // under the folder rather than as an absolute path.
    EXPECT_EQ(*resolve_item(repo.path(), "", ItemKind::workstream), dir / "");
    EXPECT_EQ(*resolve_item(repo.path(), "/003-a", ItemKind::workstream), dir / "003-a");
    // "003" matches two folders, so resolution fails rather than picking one.
    EXPECT_EQ(error_of(resolve_item(repo.path(), "003", ItemKind::workstream)),
              "Workstream reference is ambiguous: 003");
    // A stray file among the workstream folders counts when scanning.
    EXPECT_EQ(error_of(resolve_item(repo.path(), "005", ItemKind::workstream)),
              "Workstream reference is ambiguous: 005");
    // Links are followed only for a direct hit.
    EXPECT_EQ(error_of(resolve_item(repo.path(), "004", ItemKind::workstream)),
              "Workstream not found: 004. Use the numeric id or full name from workflow/workstreams/.");
    // "2024" appears only after the leading number of "001-2024-report", so it matches nothing.
    EXPECT_EQ(error_of(resolve_item(repo.path(), "2024", ItemKind::workstream)),
              "Workstream not found: 2024. Use the numeric id or full name from workflow/workstreams/.");
}

TEST(Items, MissingPatchFolderResolvesNothing)
{
    test::TempRepo repo;
    // The repository is not initialized, so there is no patches folder. Resolving reports "not
    // found" rather than the read failure that a blocked folder gives.
    EXPECT_EQ(error_of(resolve_item(repo.path(), "0001", ItemKind::patch)),
              "Patch not found: 0001. Use the numeric id or full name from workflow/patches/.");
}

} // namespace
} // namespace vrw::model

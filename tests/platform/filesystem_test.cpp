#include "platform/filesystem.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <set>
#include <utility>
#include <vector>

namespace vrw {
namespace {

TEST(Filesystem, RelativeToRemovesTheRootsComponents)
{
    struct Case {
        const char *root;
        const char *path;
        const char *expected;
    };
    const Case cases[] = {
        {"/r", "/r/a/b", "a/b"}, {"/r", "/r/a/b/", "a/b/"}, {"/r", "/r//a", "a"},
        {"/r/", "/r/a", "/r/a"}, // the root's empty last component is not in the path
        {"/r", "/r", ""},        {"/r", "/rr/a", "/rr/a"},  {"/r", "/x/a", "/x/a"},
        {"/r", "a/b", "a/b"},    {"", "/a/b", "/a/b"},      {"/", "/a", "a"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(relative_to(c.root, c.path).native(), c.expected) << c.root << " " << c.path;
    }
}

TEST(Filesystem, ReadTextFileIfRegularAnswersAsIsFileThenRead)
{
    const test::TempDir dir;
    const fs::path d = dir.path();
    test::write(d, "file", "text\n");
    test::write(d, "bad", "\xff");
    fs::create_directory(d / "folder");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
    fs::create_symlink("file", d / "link");
    fs::create_symlink("missing", d / "dangling");

    // By its absolute path, and from the open folder.
    const Fd folder = open_directory(d).value();
    const auto read_both = [&](const char *name) {
        return std::pair{read_text_file_if_regular_at(folder, (d / name).string()),
                         read_text_file_if_regular_at(folder, name)};
    };
    for (const char *name : {"missing", "folder", "fifo", "dangling", "file/below"}) {
        for (const auto &read : {read_both(name).first, read_both(name).second}) {
            ASSERT_TRUE(read.has_value()) << name;
            EXPECT_FALSE(read->has_value())
                << name; // a FIFO is not opened for reading, so this does not block
        }
    }
    for (const auto &read : {read_both("file").first, read_both("file").second, read_both("link").first,
                             read_both("link").second}) {
        EXPECT_EQ(read.value(), "text\n");
    }
    for (const auto &read : {read_both("bad").first, read_both("bad").second}) {
        EXPECT_EQ(read.error().os_code(), std::errc::illegal_byte_sequence);
    }
}

// A folder lists as `std::filesystem` lists it: every entry once, with its own type (a link is not followed),
// over as many reads of the folder as its entries take, by its path and from an open descriptor.
TEST(Filesystem, ListingsGiveTheEntriesStdFilesystemGives)
{
    const test::TempDir dir;
    const fs::path d = dir.path() / "d";
    fs::create_directory(d);
    for (int i = 0; i < 600; ++i) { // names long enough to need several reads
        test::write(d, "file-" + std::to_string(i) + std::string(60, 'x'), "");
    }
    fs::create_directory(d / "folder");
    ASSERT_EQ(::mkfifo((d / "fifo").c_str(), 0644), 0);
    fs::create_symlink("folder", d / "link");

    using Entries = std::set<std::pair<std::string, fs::file_type>>;
    Entries expected;
    for (const fs::directory_entry &entry : fs::directory_iterator(d)) {
        expected.emplace(entry.path().filename().native(), entry.symlink_status().type());
    }
    ASSERT_EQ(expected.size(), 603u);
    ASSERT_TRUE(expected.contains({"link", fs::file_type::symlink}));
    ASSERT_TRUE(expected.contains({"fifo", fs::file_type::fifo}));
    const auto as_set = [](const std::vector<DirEntry> &entries) {
        Entries set;
        for (const DirEntry &entry : entries) {
            EXPECT_TRUE(set.emplace(entry.name, entry.type).second) << "listed twice: " << entry.name;
        }
        return set;
    };
    const Fd parent = open_directory(dir.path()).value();
    const Fd opened = open_directory_at(parent, "d").value();
    EXPECT_EQ(as_set(list_open_directory(opened).value()), expected);
    EXPECT_EQ(as_set(list_directory(d).value()), expected);
    EXPECT_FALSE(open_directory_at(parent, "d/fifo"));
    EXPECT_FALSE(open_directory_at(parent, "d/missing"));
}

} // namespace
} // namespace vrw

#include "platform/filesystem.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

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

    for (const char *name : {"missing", "folder", "fifo", "dangling", "file/below"}) {
        const auto read = read_text_file_if_regular(d / name);
        ASSERT_TRUE(read.has_value()) << name;
        EXPECT_FALSE(read->has_value()) << name; // a FIFO is not opened for reading, so this does not block
    }
    EXPECT_EQ(read_text_file_if_regular(d / "file").value(), "text\n");
    EXPECT_EQ(read_text_file_if_regular(d / "link").value(), "text\n");
    EXPECT_EQ(read_text_file_if_regular(d / "bad").error().os_code(), std::errc::illegal_byte_sequence);
}

} // namespace
} // namespace vrw

#include "platform/atomic_file.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vrw {
namespace {

mode_t mode_of(const fs::path &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return st.st_mode & 07777;
}

TEST(ReplaceFile, ReplacesTheContentKeepsThePermissionBitsAndLeavesNothingBeside)
{
    test::TempDir dir;
    for (const mode_t mode : {0600, 0640, 0755}) {
        const fs::path file = dir.path() / ("f" + std::to_string(mode));
        test::write(dir.path(), file.filename(), "old text, longer than the new one\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);

        ASSERT_TRUE(replace_file(file, "new\n"));

        EXPECT_EQ(test::read(dir.path(), file.filename()), "new\n");
        EXPECT_EQ(mode_of(file), mode);
    }
    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder));
}

TEST(ReplaceFile, CreatesAMissingFileWithTheGivenBitsLessTheUmask)
{
    test::TempDir dir;
    const mode_t mask = ::umask(027);
    const auto created = replace_file(dir.path() / "new.md", "text");
    const auto hook = replace_file(dir.path() / "hook", "#!/bin/sh\n", fs::perms(0755));
    ::umask(mask);
    ASSERT_TRUE(created);
    ASSERT_TRUE(hook);
    EXPECT_EQ(test::read(dir.path(), "new.md"), "text");
    EXPECT_EQ(mode_of(dir.path() / "new.md"), 0640);
    EXPECT_EQ(mode_of(dir.path() / "hook"), 0750);
}

TEST(ReplaceFile, ReplacesTheFileAtTheEndOfAChainOfLinksAndKeepsTheLinks)
{
    test::TempDir dir;
    test::write(dir.path(), "real/STATUS.md", "old");
    fs::create_directories(dir.path() / "items");
    fs::create_symlink("../real/STATUS.md", dir.path() / "items/middle.md");
    fs::create_symlink("middle.md", dir.path() / "items/link.md");

    ASSERT_TRUE(replace_file(dir.path() / "items/link.md", "new"));

    EXPECT_TRUE(fs::is_symlink(dir.path() / "items/link.md"));
    EXPECT_TRUE(fs::is_symlink(dir.path() / "items/middle.md"));
    EXPECT_EQ(test::read(dir.path(), "real/STATUS.md"), "new");
    EXPECT_FALSE(fs::exists(dir.path() / "items" / k_scratch_folder));
    EXPECT_FALSE(fs::exists(dir.path() / "real" / k_scratch_folder));

    // A dangling link gets its file, as opening it for writing would create it.
    fs::create_symlink("../real/later.md", dir.path() / "items/dangling.md");
    ASSERT_TRUE(replace_file(dir.path() / "items/dangling.md", "made"));
    EXPECT_EQ(test::read(dir.path(), "real/later.md"), "made");

    fs::create_symlink("loop", dir.path() / "loop");
    EXPECT_EQ(replace_file(dir.path() / "loop", "x").error().os_code(),
              std::errc::too_many_symbolic_link_levels);
}

TEST(ReplaceFile, RemovesTheTemporaryFilesOfDeadWritersButNotOfLiveOnes)
{
    test::TempDir dir;
    test::write(dir.path(), "0001-fix.md", "old");
    test::write(dir.path(), fs::path(k_scratch_folder) / "999.1.0123456789ab", "half a docu");
    test::write(dir.path(), fs::path(k_scratch_folder) / "998.1.ba9876543210", "another write");
    const fs::path live = dir.path() / k_scratch_folder / "998.1.ba9876543210";
    const int fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    ASSERT_TRUE(replace_file(dir.path() / "0001-fix.md", "new"));

    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder / "999.1.0123456789ab"));
    EXPECT_TRUE(fs::exists(live));
    ::close(fd);
    ASSERT_TRUE(replace_file(dir.path() / "0001-fix.md", "newer"));
    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder));
    EXPECT_EQ(test::read(dir.path(), "0001-fix.md"), "newer");
}

TEST(ReplaceFile, AFailedReplaceLeavesTheFileAndNoTemporaryFile)
{
    test::TempDir dir;
    fs::create_directories(dir.path() / "folder");
    EXPECT_FALSE(replace_file(dir.path() / "folder", "text"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder));

    EXPECT_EQ(replace_file(dir.path() / "missing/file.md", "text").error().os_code(),
              std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace vrw

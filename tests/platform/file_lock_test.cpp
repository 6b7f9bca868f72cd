/*
 * Tests ExclusiveLock's two ways of taking an exclusive lock. on_file locks an existing regular
 * file, also when named through a symbolic link, and refuses any other kind of entry with its
 * errno instead of blocking; on_lock_file makes a missing lock file, refuses links even when
 * dangling, and leaves the file in place after release. A caller blocked on a held lock ends up
 * holding the file that then bears the name, not the one it first waited for. Each test checks the
 * lock from outside with the `unlocked` probe, which opens the path anew.
 */
#include "platform/atomic_file.hpp"
#include "platform/fd.hpp"
#include "platform/file_lock.hpp"
#include "platform/filesystem.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <chrono>
#include <future>
#include <optional>

namespace vrw {
namespace {

// True when the file at `path` is not locked by anyone: a new open description of it takes the lock at once.
bool unlocked(const fs::path &path)
{
    // Read access is enough for flock, and a separate open description lets the probe compete with
    // locks taken in this same process.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    // LOCK_NB makes a held lock fail at once rather than block, and the probe's own lock goes away
    // when `fd` closes on return, so probing leaves nothing locked.
    return fd.is_open() && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0;
}

TEST(ExclusiveLock, LocksARegularFileThroughLinksAndRefusesEverythingElseWithoutWaiting)
{
    test::TempDir dir;
    test::write(dir.path(), "STATUS.md", "text");
    // The link's target is relative, so it resolves against the link's own folder to the file
    // written above.
    fs::create_symlink("STATUS.md", dir.path() / "link.md");
    {
        auto lock = ExclusiveLock::on_file(dir.path() / "link.md");
        ASSERT_TRUE(lock) << lock.error().message();
        // The lock was taken through the link but is held on the file it points to.
        EXPECT_FALSE(unlocked(dir.path() / "STATUS.md"));
    }
    // Leaving the scope destroyed the lock, and that alone released the file.
    EXPECT_TRUE(unlocked(dir.path() / "STATUS.md"));

    ASSERT_EQ(::mkfifo((dir.path() / "fifo").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder");
    // Each entry pairs a name with the errno that os_code must carry; "missing" is never created.
    const std::pair<const char *, int> refused[] = {
        {"fifo", EINVAL}, {"folder", EISDIR}, {"missing", ENOENT}};
    for (const auto &[name, err] : refused) {
        auto lock = ExclusiveLock::on_file(dir.path() / name);
        ASSERT_FALSE(lock) << name;
        EXPECT_EQ(lock.error().os_code(), std::error_code(err, std::generic_category())) << name;
    }
}

TEST(ExclusiveLock, AWaiterLocksTheFileThatReplacedTheOneItWaitedFor)
{
    test::TempDir dir;
    const fs::path file = dir.path() / "STATUS.md";
    test::write(dir.path(), "STATUS.md", "old");
    auto first_lock = ExclusiveLock::on_file(file);
    ASSERT_TRUE(first_lock);
    // Moving the lock into an optional lets reset() release it at a chosen moment while the waiter
    // is still blocked.
    std::optional<ExclusiveLock> first(std::move(*first_lock));

    auto waiter = std::async(std::launch::async, [&] { return ExclusiveLock::on_file(file); });
    // A 100 ms timeout only shows the waiter is still blocked on the held lock at that moment.
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // The holder renames a new file over the old one, then lets go.
    ASSERT_TRUE(replace_file(file, "new"));
    first.reset();

    auto second = waiter.get();
    ASSERT_TRUE(second) << second.error().message();
    // `unlocked` opens by name, so it fails only if the waiter holds the new file; a lock on the
    // old, unlinked file would leave this probe free.
    EXPECT_FALSE(unlocked(file)) << "the waiter holds the replaced file, which nobody else opens any more";
}

TEST(ExclusiveLock, ALockFileIsMadeWhenMissingNeverThroughALinkAndStays)
{
    test::TempDir dir;
    const fs::path file = dir.path() / "sync.lock";
    // The 027 umask is set only around the creation, and the 0640 mode checked below shows the new
    // file's mode went through it.
    const mode_t mask = ::umask(027);
    auto first_lock = ExclusiveLock::on_lock_file(file);
    ::umask(mask);
    ASSERT_TRUE(first_lock) << first_lock.error().message();
    std::optional<ExclusiveLock> first(std::move(*first_lock));
    struct stat made {};
    // lstat, not stat, so a link in place of the file would not pass as a regular file.
    ASSERT_EQ(::lstat(file.c_str(), &made), 0);
    EXPECT_TRUE(S_ISREG(made.st_mode));
    // Masking with 07777 drops the file-type bits and keeps only permission and special bits.
    EXPECT_EQ(made.st_mode & 07777, 0640u);
    EXPECT_FALSE(unlocked(file));

    // A second taker waits for the first, and the file outlives both.
    auto waiter = std::async(std::launch::async, [&] { return ExclusiveLock::on_lock_file(file); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
    // Releasing the first lock is what lets the blocked on_lock_file call return.
    first.reset();
    {
        auto second = waiter.get();
        ASSERT_TRUE(second) << second.error().message();
        EXPECT_FALSE(unlocked(file));
    }
    // Opening by name succeeds here only because the file still exists after both locks are gone.
    EXPECT_TRUE(unlocked(file));

    // Nothing is made or locked through a link, even a dangling one, nor anywhere but in a regular file.
    test::write(dir.path(), "target", "kept");
    fs::create_symlink("target", dir.path() / "link.lock");
    fs::create_symlink("nowhere", dir.path() / "dangling.lock");
    ASSERT_EQ(::mkfifo((dir.path() / "fifo.lock").c_str(), 0600), 0);
    fs::create_directory(dir.path() / "folder.lock");
    // Both links give ELOOP, the dangling one included, so nothing is made at its target; a lock
    // file in a missing folder gives ENOENT because the folder is not made.
    const std::pair<const char *, int> refused[] = {{"link.lock", ELOOP},
                                                    {"dangling.lock", ELOOP},
                                                    {"fifo.lock", EINVAL},
                                                    {"folder.lock", EISDIR},
                                                    {"missing/sync.lock", ENOENT}};
    for (const auto &[name, err] : refused) {
        auto lock = ExclusiveLock::on_lock_file(dir.path() / name);
        ASSERT_FALSE(lock) << name;
        EXPECT_EQ(lock.error().os_code(), std::error_code(err, std::generic_category())) << name;
    }
    // The linked-to file was neither locked nor rewritten.
    EXPECT_TRUE(unlocked(dir.path() / "target"));
    EXPECT_EQ(test::read(dir.path(), "target"), "kept");
    EXPECT_FALSE(fs::exists(dir.path() / "nowhere"));
}

} // namespace
} // namespace vrw

/*
 * Checks replace_file, create_file and NewFolder. Each test builds files in a test::TempDir, calls
 * the function and then inspects content, mode, owner, links and whether the scratch folder named
 * k_scratch_folder is left behind. replace_file must keep the file's mode, owner, group and hard
 * links, write in place where a replacement could not keep them, and refuse what an in-place write
 * would refuse. It must also clear leftovers of writers that hold no lock, never use a scratch
 * entry that is not a real folder, and never block on a FIFO swapped in at the file's name. The
 * ownership test runs only as root and switches users in a forked child through as_user.
 */
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <iterator>
#include <thread>

namespace vrw {
namespace {

// Masks with 07777 so only permission, setuid, setgid and sticky bits are compared, not the file
// type; it uses EXPECT because ASSERT cannot be used in a function that returns a value.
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
        // The old text is longer than the new, so any leftover tail of it would show in the read
        // below.
        test::write(dir.path(), file.filename(), "old text, longer than the new one\n");
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);

        ASSERT_TRUE(replace_file(file, "new\n"));

        EXPECT_EQ(test::read(dir.path(), file.filename()), "new\n");
        EXPECT_EQ(mode_of(file), mode);
    }
    // Checked once after all three replacements: the scratch folder must not outlive a successful
    // call.
    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder));
}

TEST(ReplaceFile, CreatesAMissingFileWithTheGivenBitsLessTheUmask)
{
    test::TempDir dir;
    // umask returns the old mask, which is restored right after both calls; a created file gets
    // 0666 & ~027 = 0640 by default and 0755 & ~027 = 0750 for the hook.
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
    // The chain runs link.md to middle.md to ../real/STATUS.md; only the last file may change, and
    // neither folder may keep a scratch folder.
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

    // A link to itself ends in ELOOP, which replace_file must return rather than loop.
    fs::create_symlink("loop", dir.path() / "loop");
    EXPECT_EQ(replace_file(dir.path() / "loop", "x").error().os_code(),
              std::errc::too_many_symbolic_link_levels);
}

TEST(ReplaceFile, RemovesTheTemporaryFilesOfDeadWritersButNotOfLiveOnes)
{
    test::TempDir dir;
    test::write(dir.path(), "0001-fix.md", "old");
    // Entries with the names the program makes: a file, another file that stays locked below, and
    // a folder with content; notes.txt does not match that form and must be left alone.
    test::write(dir.path(), fs::path(k_scratch_folder) / "999.1.0123456789ab", "half a docu");
    test::write(dir.path(), fs::path(k_scratch_folder) / "998.1.ba9876543210", "another write");
    test::write(dir.path(), fs::path(k_scratch_folder) / "997.1.aaaaaaaaaaaa/decisions/README.md",
                "half a new");
    test::write(dir.path(), fs::path(k_scratch_folder) / "notes.txt", "not a name the program makes");
    const fs::path live = dir.path() / k_scratch_folder / "998.1.ba9876543210";
    // An exclusive flock marks the 998 entry's writer as live; opening read-only is enough for
    // flock.
    const int fd = ::open(live.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::flock(fd, LOCK_EX), 0);

    ASSERT_TRUE(replace_file(dir.path() / "0001-fix.md", "new"));

    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder / "999.1.0123456789ab"));
    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder / "997.1.aaaaaaaaaaaa"));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(dir.path() / k_scratch_folder / "notes.txt"));
    ::close(fd);
    fs::remove(dir.path() / k_scratch_folder / "notes.txt");
    ASSERT_TRUE(replace_file(dir.path() / "0001-fix.md", "newer"));
    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder));
    EXPECT_EQ(test::read(dir.path(), "0001-fix.md"), "newer");
}

// Runs `action` in a child process with the user and group ids given, and returns its exit status.
template <class Action> int as_user(uid_t uid, gid_t gid, Action action)
{
    // The child drops supplementary groups, then sets the group ids and only then the user ids,
    // since after giving up root it could no longer change groups; it exits 99 if any switch
    // fails.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool switched = ::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 &&
                              ::setresuid(uid, uid, uid) == 0;
        ::_exit(switched ? action() : 99);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    // A child killed by a signal yields -1; the action's int result becomes the exit status, so it
    // must fit 0 to 255.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Defaulted == compares all four fields, so one EXPECT_EQ checks owner, group, mode and link count
// together.
struct Owner {
    uid_t uid;
    gid_t gid;
    mode_t mode;
    nlink_t links;
    bool operator==(const Owner &) const = default;
};

Owner owner_of(const fs::path &path)
{
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid, st.st_mode & 07777, st.st_nlink};
}

// What an in-place write keeps, a replacement keeps: mode, owner, group, other hard links; and what an
// in-place write refuses, a replacement refuses.
TEST(ReplaceFile, KeepsModeOwnerGroupAndLinksOrRefusesAsAnInPlaceWriteWould)
{
    // chown to other owners and setresuid need root.
    if (::geteuid() != 0) {
        GTEST_SKIP() << "setting owners and switching users needs root";
    }
    constexpr uid_t k_user = 54321;
    constexpr gid_t k_group = 54321;
    constexpr gid_t k_other_group = 54322;
    // A non-root writer runs with group k_group, so a group-writable k_group file is writable to
    // it and a k_other_group file carries a group it is not in; replaced false expects a
    // permission_denied error and the old text.
    struct Case {
        const char *what;
        uid_t writer; // 0: root
        Owner before;
        bool extra_link;
        bool replaced; // or refused, the file unchanged
        mode_t folder_mode = 0777;
    };
    const Case cases[] = {
        {"root writes another user's 0640 file", 0, {k_user, k_group, 0640, 1}, false, true},
        {"root writes another user's 0444 file", 0, {k_user, k_group, 0444, 1}, false, true},
        {"the owner's 0444 file is refused", k_user, {k_user, k_group, 0444, 1}, false, false},
        {"the owner's file of a group it is not in: in place",
         k_user,
         {k_user, k_other_group, 0664, 1},
         false,
         true},
        {"another user's group-writable file: in place", k_user, {0, k_group, 0660, 1}, false, true},
        {"a file with two hard links: in place", 0, {k_user, k_group, 0600, 2}, true, true},
        {"a file the writer may not write at all", k_user, {0, 0, 0644, 1}, false, false},
        // The folder refuses the scratch folder, the file may be written: in place, as a plain append works.
        {"a 0666 file in a folder the writer may not write: in place",
         k_user,
         {0, 0, 0666, 1},
         false,
         true,
         0755},
        {"the writer's own file in a folder it may not write: in place",
         k_user,
         {k_user, k_group, 0644, 1},
         false,
         true,
         0755},
        {"a file it may not write in a folder it may not write", k_user, {0, 0, 0644, 1}, false, false, 0755},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempDir dir;
        const fs::path folder = dir.path() / "items";
        fs::create_directory(folder);
        // The parent is made 0755 so the switched user can pass through to items whatever mode the
        // TempDir was made with.
        ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.folder_mode), 0);
        const fs::path file = folder / "STATUS.md";
        test::write(folder, "STATUS.md", "old\n");
        if (c.extra_link) {
            fs::create_hard_link(file, dir.path() / "other-name.md");
        }
        // Ownership and mode are set after writing, since the write is done by root and would
        // otherwise give the file root's owner.
        ASSERT_EQ(::chown(file.c_str(), c.before.uid, c.before.gid), 0);
        ASSERT_EQ(::chmod(file.c_str(), c.before.mode), 0);

        const int result = as_user(c.writer, c.writer == 0 ? 0 : k_group, [&] {
            const auto replaced = replace_file(file, "new\n");
            // Exit 0 means replaced, 1 a permission error, 2 any other error, which no case
            // expects.
            return replaced ? 0 : replaced.error().os_code() == std::errc::permission_denied ? 1 : 2;
        });

        EXPECT_EQ(result, c.replaced ? 0 : 1);
        EXPECT_EQ(test::read(folder, "STATUS.md"), c.replaced ? "new\n" : "old\n");
        EXPECT_EQ(owner_of(file), c.before);
        if (c.extra_link) {
            // The second hard link shows the new text, so the write reached the same inode and did
            // not make a new file.
            EXPECT_EQ(test::read(dir.path(), "other-name.md"), "new\n");
        }
        EXPECT_FALSE(fs::exists(folder / k_scratch_folder));
    }
}

// Something other than a folder under the scratch folder's name (a tracked file that happens to carry it, a
// planted link or FIFO) is never used, followed or removed: an existing file is rewritten in place instead,
// and nothing new is made.
TEST(ReplaceFile, AScratchFolderThatIsALinkFileOrFifoIsNeverUsed)
{
    // The victim folder holds files a followed link could overwrite or remove, including one named
    // like a temporary file.
    test::TempDir dir;
    test::TempDir victim;
    test::write(victim.path(), "HEAD", "ref: refs/heads/main\n");
    test::write(victim.path(), "999.1.0123456789ab", "named like a temporary file\n");
    const fs::path scratch = dir.path() / k_scratch_folder;
    for (int plant = 0; plant < 3; ++plant) {
        SCOPED_TRACE(plant);
        test::write(dir.path(), "STATUS.md", "old");
        // Clears the previous round's plant; a directory link is removed as a link, its target
        // untouched, and on the first round there is nothing to remove.
        fs::remove(scratch);
        if (plant == 0) {
            fs::create_directory_symlink(victim.path(), scratch);
        } else if (plant == 1) {
            test::write(dir.path(), k_scratch_folder, "a file");
        } else {
            ASSERT_EQ(::mkfifo(scratch.c_str(), 0644), 0);
        }

        // Recorded before the calls so the check below can show the plant was not replaced or
        // removed.
        const fs::file_type planted = fs::symlink_status(scratch).type();

        EXPECT_TRUE(replace_file(dir.path() / "STATUS.md", "new"));
        // A new file needs the scratch folder, so each of these three must fail while it is not a
        // real folder.
        EXPECT_FALSE(replace_file(dir.path() / "0002-new.md", "new"));
        EXPECT_FALSE(create_file(dir.path(), dir.path() / "0002-new.md", "new"));
        EXPECT_FALSE(NewFolder::begin(dir.path(), dir.path()));

        EXPECT_EQ(test::read(dir.path(), "STATUS.md"), "new");
        EXPECT_FALSE(fs::exists(dir.path() / "0002-new.md"));
        EXPECT_EQ(fs::symlink_status(scratch).type(), planted);
        if (plant == 1) {
            EXPECT_EQ(test::read(dir.path(), k_scratch_folder), "a file");
        }
        EXPECT_EQ(test::read(victim.path(), "HEAD"), "ref: refs/heads/main\n");
        EXPECT_EQ(test::read(victim.path(), "999.1.0123456789ab"), "named like a temporary file\n");
        // Exactly two entries means nothing was added to the victim folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(victim.path()), fs::directory_iterator()), 2);
    }
}

TEST(CreateFile, CreatesWholeAndNeverOverAnythingNorThroughALink)
{
    test::TempDir dir;
    const mode_t mask = ::umask(022);
    const auto created = create_file(dir.path(), dir.path() / "new.md", "text", fs::perms(0640));
    ::umask(mask);
    ASSERT_TRUE(created);
    EXPECT_EQ(test::read(dir.path(), "new.md"), "text");
    EXPECT_EQ(mode_of(dir.path() / "new.md"), 0640);

    fs::create_symlink(dir.path() / "elsewhere.md", dir.path() / "dangling.md");
    fs::create_directory(dir.path() / "folder");
    // Each taken name fails with file_exists: a file, a dangling link that is not followed, and a
    // folder.
    for (const char *taken : {"new.md", "dangling.md", "folder"}) {
        EXPECT_EQ(create_file(dir.path(), dir.path() / taken, "other").error().os_code(),
                  std::errc::file_exists)
            << taken;
    }
    EXPECT_EQ(test::read(dir.path(), "new.md"), "text");
    EXPECT_FALSE(fs::exists(dir.path() / "elsewhere.md"));
    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder));

    // A folder reached through a link is not written in.
    fs::create_directory_symlink(dir.path() / "folder", dir.path() / "linked");
    // The target folder is reached through a link, so the create fails and the real folder stays
    // empty.
    EXPECT_FALSE(create_file(dir.path(), dir.path() / "linked/file.md", "x"));
    EXPECT_TRUE(fs::is_empty(dir.path() / "folder"));
}

TEST(NewFolder, AppearsWholeOnCommitAndNotAtAllOtherwise)
{
    test::TempDir dir;
    {
        auto folder = NewFolder::begin(dir.path(), dir.path());
        ASSERT_TRUE(folder);
        ASSERT_TRUE(folder->make_folder("decisions"));
        ASSERT_TRUE(folder->write_file("decisions/README.md", "readme"));
        ASSERT_TRUE(folder->write_file("STATUS.md", "status"));
        // Out of sight until committed: the parent holds only the scratch folder.
        EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
        ASSERT_TRUE(folder->commit("001-a"));
    }
    EXPECT_EQ(test::read(dir.path(), "001-a/decisions/README.md"), "readme");
    EXPECT_EQ(test::read(dir.path(), "001-a/STATUS.md"), "status");
    {
        auto folder = NewFolder::begin(dir.path(), dir.path());
        ASSERT_TRUE(folder);
        ASSERT_TRUE(folder->write_file("STATUS.md", "other"));
        // Committing onto an existing name fails and leaves the committed folder's content as it
        // was.
        EXPECT_EQ(folder->commit("001-a").error().os_code(), std::errc::file_exists);
        // A second begin works while the first is still alive; neither is committed, so both
        // vanish at scope end, leaving only 001-a.
        auto abandoned = NewFolder::begin(dir.path(), dir.path());
        ASSERT_TRUE(abandoned);
    }
    EXPECT_EQ(test::read(dir.path(), "001-a/STATUS.md"), "status");
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

// Another process exchanging the file with a FIFO again and again may put the FIFO at the file's name between
// the writer's look at the name and its in-place write (the file has a second hard link, so it is written in
// place): the writer never waits for a reader of the FIFO, and never writes into it.
TEST(ReplaceFile, AnInPlaceWriteNeverWaitsOnAFifoSwappedIn)
{
    test::TempDir dir;
    const fs::path file = dir.path() / "STATUS.md";
    const fs::path fifo = dir.path() / "pipe";
    bool waited = false;
    // Up to 300 rounds, stopping at the first one where the write hangs.
    for (int round = 0; round < 300 && !waited; ++round) {
        // A replacement renamed over the FIFO while it bore the file's name ends it: each round starts
        // afresh.
        fs::remove(file);
        fs::remove(fifo);
        fs::remove(dir.path() / "second-link");
        test::write(dir.path(), "STATUS.md", "old");
        // The second hard link makes replace_file write in place, the path that opens the file by
        // name.
        fs::create_hard_link(file, dir.path() / "second-link");
        ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
        std::atomic<bool> stop{false};
        // RENAME_EXCHANGE swaps both names in one step, so STATUS.md alternately names the regular
        // file and the FIFO.
        std::thread swapper([&] {
            while (!stop.load(std::memory_order_relaxed)) {
                ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, fifo.c_str(), RENAME_EXCHANGE);
            }
        });
        auto write = std::async(std::launch::async, [&] { return replace_file(file, "new"); });
        // A write still running after 20 seconds counts as waiting on the FIFO.
        waited = write.wait_for(std::chrono::seconds(20)) == std::future_status::timeout;
        stop = true;
        swapper.join();
        if (waited) {
            // A reader lets the stuck writer go on, and stays until it is done, so that it never writes into
            // a FIFO without one.
            struct stat st {};
            // Swapping has stopped, so lstat tells which name now holds the FIFO.
            const fs::path &stuck = ::lstat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode) ? file : fifo;
            // O_NONBLOCK lets the reader open at once even with no writer yet, so freeing the
            // writer cannot hang the test itself.
            const int reader = ::open(stuck.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            write.wait();
            ::close(reader);
        }
    }
    EXPECT_FALSE(waited);
}

TEST(ReplaceFile, AFailedReplaceLeavesTheFileAndNoTemporaryFile)
{
    test::TempDir dir;
    fs::create_directories(dir.path() / "folder");
    // A folder at the target's name is refused and left as a folder, with no scratch folder left
    // behind.
    EXPECT_FALSE(replace_file(dir.path() / "folder", "text"));
    EXPECT_TRUE(fs::is_directory(dir.path() / "folder"));
    EXPECT_FALSE(fs::exists(dir.path() / k_scratch_folder));

    // A missing parent folder yields ENOENT rather than being created.
    EXPECT_EQ(replace_file(dir.path() / "missing/file.md", "text").error().os_code(),
              std::errc::no_such_file_or_directory);
}

} // namespace
} // namespace vrw

// A second local process that may write into the work tree (a shared, group-writable checkout) swaps a file
// or a folder with a link to something outside, again and again, while the program reads and writes: the
// outside file must never be read into what the program publishes, and never be written.

#include "dispatch.hpp"
#include "platform/filesystem.hpp"
#include "platform/work_tree.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <thread>

namespace vrw {
namespace {

constexpr std::string_view k_secret = "SECRET-5e2a";

// `entry` of the work tree and, beside it, a link to `target` outside, exchanged (`renameat2` with
// RENAME_EXCHANGE) in a tight loop on a thread of its own from construction to destruction. Where a writer
// renamed a new file over the link while it stood at the entry's name, the link is planted again, as the
// other process would.
class Swapper {
  public:
    Swapper(const fs::path &entry, const fs::path &target)
        : m_entry(entry), m_link(entry.string() + ".swap"), m_target(target)
    {
        fs::create_symlink(m_target, m_link);
        m_thread = std::thread([this] { run(); });
    }
    ~Swapper()
    {
        m_stop = true;
        m_thread.join();
    }
    Swapper(const Swapper &) = delete;
    Swapper &operator=(const Swapper &) = delete;

  private:
    void run() const
    {
        const fs::path planted = m_entry.string() + ".plant";
        std::error_code ec;
        while (!m_stop.load(std::memory_order_relaxed)) {
            ::renameat2(AT_FDCWD, m_entry.c_str(), AT_FDCWD, m_link.c_str(), RENAME_EXCHANGE);
            if (!fs::is_symlink(m_entry, ec) && !fs::is_symlink(m_link, ec) &&
                ::symlink(m_target.c_str(), planted.c_str()) == 0) {
                ::rename(planted.c_str(), m_link.c_str());
            }
        }
    }

    fs::path m_entry;
    fs::path m_link;
    fs::path m_target;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

std::string status_text(std::string_view summary)
{
    return "---\nstatus: open\nsummary: " + std::string(summary) + "\nupdated: 2024-01-01\n---\n";
}

TEST(SwappedLinks, APlanningDocumentSwappedWithALinkOutsideIsNeverReadFromOutside)
{
    test::TempRepo repo;
    test::TempDir outside;
    test::write(outside.path(), "credentials", "token = " + std::string(k_secret) + "\n");
    const fs::path spec = repo.path() / "workflow/workstreams/001-a/spec.md";
    test::write(repo.path(), "workflow/workstreams/001-a/spec.md", "# Planning document\n");

    const auto tree = WorkTree::at(repo.path());
    ASSERT_TRUE(tree);
    int read = 0;
    {
        const Swapper swapper(spec, outside.path() / "credentials");
        for (int i = 0; i < 3000; ++i) {
            const auto text = read_text_file_within(*tree, spec);
            if (text) {
                ASSERT_EQ(*text, "# Planning document\n") << "read " << i;
                ++read;
            }
        }
    }
    EXPECT_GT(read, 0);
}

// The reading of a status update is what it writes back: a status file read through the link would copy
// the outside file into the work tree, and a write through it would change the outside file.
TEST(SwappedLinks, AStatusFileSwappedWithALinkOutsideIsNeitherWrittenNorCopiedIn)
{
    test::TempRepo repo;
    repo.init();
    test::TempDir outside;
    const std::string victim = status_text(std::string(k_secret));
    test::write(outside.path(), "STATUS.md", victim);
    const fs::path status = repo.path() / "workflow/workstreams/001-a/STATUS.md";
    test::write(repo.path(), "workflow/workstreams/001-a/STATUS.md", status_text("Inside"));

    int written = 0;
    {
        const Swapper swapper(status, outside.path() / "STATUS.md");
        for (int i = 0; i < 200; ++i) {
            commands::StatusSetArgs set;
            set.reference = "001";
            set.status = i % 2 == 0 ? "completed" : "open";
            const auto output = dispatch_command(commands::StatusArgs{std::nullopt, set}, "vrw", repo.path());
            ASSERT_EQ(test::read(outside.path(), "STATUS.md"), victim) << "run " << i;
            // The lines show the summary of the document written.
            ASSERT_EQ(test::lines_or_error(output).find(k_secret), std::string::npos) << "run " << i;
            written += output ? 1 : 0;
        }
    }
    EXPECT_GT(written, 0);
}

// A folder of the work tree swapped with a link to a folder outside while a status is set in it: a
// workstream's folder, and, as in a shared checkout, `workflow/patches` swapped with a link to another user's
// `~/.ssh` while that user sets the status of a patch named like a file there.
TEST(SwappedLinks, AFolderSwappedWithALinkOutsideIsNeverWrittenIn)
{
    struct Case {
        const char *what;
        commands::Command command;
        fs::path folder;    // swapped, relative to the root
        fs::path item;      // the status file in it
        std::string inside; // its text
        fs::path victim;    // the file of the same name outside, relative to the outside folder
    };
    commands::StatusSetArgs workstream;
    workstream.reference = "001";
    workstream.status = "completed";
    commands::StatusSetArgs patch;
    patch.reference = "authorized_keys";
    patch.status = "completed";
    const Case cases[] = {
        {"a workstream folder", commands::StatusArgs{std::nullopt, workstream}, "workflow/workstreams/001-a",
         "STATUS.md", status_text("Inside"), "STATUS.md"},
        {"the patches folder", commands::PatchArgs{commands::PatchStatusArgs{std::nullopt, patch}},
         "workflow/patches", "authorized_keys", status_text("Planted") + "ssh-ed25519 AAAA the-attacker\n",
         ".ssh/authorized_keys"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        test::TempRepo repo;
        repo.init();
        test::TempDir home;
        const std::string victim = "ssh-ed25519 AAAA the-owner\n" + std::string(k_secret) + "\n";
        test::write(home.path(), c.victim, victim);
        test::write(repo.path(), c.folder / c.item, c.inside);
        const fs::path outside_folder = (home.path() / c.victim).parent_path();

        int written = 0;
        {
            const Swapper swapper(repo.path() / c.folder, outside_folder);
            for (int i = 0; i < 150; ++i) {
                const auto output = dispatch_command(c.command, "vrw", repo.path());
                ASSERT_EQ(test::read(home.path(), c.victim), victim) << "run " << i;
                ASSERT_EQ(std::distance(fs::directory_iterator(outside_folder), fs::directory_iterator()), 1)
                    << "run " << i;
                written += output ? 1 : 0;
            }
        }
        EXPECT_GT(written, 0);
    }
}

} // namespace
} // namespace vrw

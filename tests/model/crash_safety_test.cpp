// Kills the built `vrw` with SIGKILL at random moments while it rewrites status files, and checks that every
// file still reads back as the old document or the new one, and that no temporary file is left where a later
// command would trip on it. VRW_CRASH_KILLS sets the number of runs per writer (8 writers, default 25 each),
// each killed unless it finishes first, for longer runs by hand.

#include "commands/status.hpp"
#include "commands/validate.hpp"
#include "e2e_support.hpp"
#include "model/status_document.hpp"
#include "platform/atomic_file.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <thread>

namespace vrw::model {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::string_view k_summary = "Billing export: \"quoted\" and long";

// A body of some hundred kilobytes, so that a write takes long enough for kills to land inside it.
std::string large_body()
{
    std::string body = "\n# Billing export\n\n";
    for (int i = 0; i < 6000; ++i) {
        body += "Line " + std::to_string(i) + " of the plan, with enough text to make the file large.\n";
    }
    return body;
}

std::string status_text(std::string_view status)
{
    return "---\nstatus: " + std::string(status) + "\nsummary: '" + std::string(k_summary) +
           "'\nupdated: 2024-01-01\nprs:\n- 7\nowner: ann\n---\n" + large_body();
}

// What one writer thread saw.
struct Tally {
    int killed = 0;           // the process died by the kill
    int killed_mid_write = 0; // ... and left its temporary file behind: it died inside the write
    int finished = 0;         // it ended before the kill came
    int broken = 0;           // the file did not read back as the old or the new document
};

// Rewrites one item's status file again and again, killing each writer at a random moment in the second half
// of its usual run time, where the read, the render and the write happen (the first half is mostly the
// program's start). The run time is learnt as it goes: it shrinks when a writer finished before its kill and
// grows a little when it did not.
Tally kill_writers(const fs::path &root, const std::vector<std::string> &command, const fs::path &file,
                   int kills, unsigned seed)
{
    std::mt19937 random(seed);
    const std::string expected_body = large_body();
    Tally tally;

    const auto with_status = [&](std::string_view status) {
        std::vector<std::string> args = command;
        args.emplace_back(status);
        return args;
    };
    const auto started = Clock::now();
    pid_t pid = test::spawn_vrw(with_status("open"), root);
    int wait_status = 0;
    ::waitpid(pid, &wait_status, 0);
    double run_time = static_cast<double>(
        std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());

    const fs::path scratch = (root / file).parent_path() / k_scratch_folder;
    for (int i = 0; i < kills; ++i) {
        pid = test::spawn_vrw(with_status(i % 2 == 0 ? "completed" : "open"), root);
        if (pid < 0) {
            ++tally.broken;
            break;
        }
        std::uniform_real_distribution<double> delay(run_time / 2, run_time);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay(random))));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wait_status, 0);
        const bool killed = WIFSIGNALED(wait_status);
        run_time *= killed ? 1.02 : 0.9;
        if (killed) {
            ++tally.killed;
            std::error_code ec;
            if (!fs::is_empty(scratch, ec) && !ec) {
                ++tally.killed_mid_write;
            }
        } else {
            ++tally.finished;
        }

        const std::string text = test::read(root, file);
        const auto document = parse_status_text(text, file);
        const auto rendered = document ? render_status_file(*document) : Result<std::string>();
        if (!document || (document->status != "open" && document->status != "completed") ||
            document->summary != k_summary || document->body != expected_body || !rendered ||
            *rendered != text) {
            ++tally.broken;
        }
    }
    return tally;
}

TEST(CrashSafety, AKilledStatusWriteLeavesTheOldOrTheNewFileAndNothingInTheWay)
{
    const char *kills_text = std::getenv("VRW_CRASH_KILLS");
    const int kills = kills_text != nullptr ? std::atoi(kills_text) : 25;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));

    // Four writers per item kind, each in a repository of its own, so that the machine's cores share the
    // work.
    struct Writer {
        test::TempRepo repo;
        std::vector<std::string> command; // the status to set follows
        fs::path file;
        Tally tally;
    };
    std::vector<std::unique_ptr<Writer>> writers;
    for (int i = 0; i < 8; ++i) {
        auto writer = std::make_unique<Writer>();
        writer->repo.init();
        if (i % 2 == 0) {
            writer->command = {"status", "set", "001"};
            writer->file = "workflow/workstreams/001-billing/STATUS.md";
        } else {
            writer->command = {"patch", "status", "set", "0001"};
            writer->file = "workflow/patches/0001-fix.md";
            test::write(writer->repo.path(), "workflow/patches/0002-other.md", status_text("proposed"));
        }
        test::write(writer->repo.path(), writer->file, status_text("open"));
        writers.push_back(std::move(writer));
    }
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < writers.size(); ++i) {
        threads.emplace_back([&w = *writers[i], kills, seed, i] {
            w.tally = kill_writers(w.repo.path(), w.command, w.file, kills, seed + static_cast<unsigned>(i));
        });
    }
    for (std::thread &thread : threads) {
        thread.join();
    }

    Tally total;
    for (const auto &w : writers) {
        total.killed += w->tally.killed;
        total.killed_mid_write += w->tally.killed_mid_write;
        total.finished += w->tally.finished;
        total.broken += w->tally.broken;
    }
    std::printf("crash safety: %d kills (%d inside the write), %d runs finished first, %d files broken\n",
                total.killed, total.killed_mid_write, total.finished, total.broken);
    EXPECT_EQ(total.broken, 0);
    EXPECT_GT(total.killed, 0);

    // Whatever the last kill left, the next commands see only the items, and a finished write removes it.
    for (const auto &w : writers) {
        const fs::path &root = w->repo.path();
        const bool patch = w->command.front() == "patch";
        const auto listed = test::run_vrw(patch ? std::vector<std::string>{"patch", "status", "list"}
                                                : std::vector<std::string>{"status", "list"},
                                          root);
        EXPECT_EQ(listed.status, 0) << listed.err;
        EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), patch ? 2 : 1) << listed.out;
        EXPECT_TRUE(commands::run_validate(test::place(root), commands::ValidateArgs{}));

        std::vector<std::string> args = w->command;
        args.emplace_back("open");
        EXPECT_EQ(test::run_vrw(args, root).status, 0);
        EXPECT_FALSE(fs::exists((root / w->file).parent_path() / k_scratch_folder));
    }
}

// Kills `vrw new` at random moments in the second half of its run time: every workstream that shows must be
// whole, byte for byte as an unkilled run makes it, and what the killed runs left must be out of sight.
TEST(CrashSafety, AKilledNewLeavesAWholeWorkstreamOrNone)
{
    const char *kills_text = std::getenv("VRW_CRASH_KILLS");
    const int kills = kills_text != nullptr ? std::atoi(kills_text) : 25;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    test::TempRepo repo;
    repo.init();
    const fs::path &root = repo.path();
    const fs::path items = root / "workflow/workstreams";
    const char *k_files[] = {"STATUS.md", "spec.md", "ux.md", "plan.md", "tasks.md", "decisions/README.md"};

    // The quickest of a few unkilled runs: one slow flush on a loaded machine must not set the pace.
    int wait_status = 0;
    double run_time = 0;
    for (int i = 0; i < 3; ++i) {
        const auto started = Clock::now();
        ::waitpid(test::spawn_vrw({"new", "item"}, root), &wait_status, 0);
        const auto took = static_cast<double>(
            std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - started).count());
        run_time = i == 0 ? took : std::min(run_time, took);
    }
    std::map<std::string, std::string> reference;
    for (const char *file : k_files) {
        reference[file] = test::read(items / "001-item", file);
    }

    // Runs that finish before their kill shorten the aim; while none has been killed, more attempts follow.
    int killed = 0;
    for (int attempt = 0; attempt < kills || (killed == 0 && attempt < kills * 8); ++attempt) {
        const pid_t pid = test::spawn_vrw({"new", "item"}, root);
        ASSERT_GT(pid, 0);
        std::uniform_real_distribution<double> delay(run_time / 2, run_time);
        std::this_thread::sleep_for(std::chrono::microseconds(static_cast<long>(delay(random))));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &wait_status, 0);
        killed += WIFSIGNALED(wait_status) ? 1 : 0;
        run_time *= WIFSIGNALED(wait_status) ? 1.02 : 0.8;
    }
    EXPECT_GT(killed, 0);

    int whole = 0;
    for (const auto &entry : fs::directory_iterator(items)) {
        if (entry.path().filename() == k_scratch_folder) {
            continue;
        }
        ++whole;
        for (const char *file : k_files) {
            EXPECT_EQ(test::read(entry.path(), file), reference[file]) << entry.path() << " " << file;
        }
    }
    const auto listed = test::run_vrw({"status", "list"}, root);
    EXPECT_EQ(listed.status, 0) << listed.err;
    EXPECT_EQ(std::count(listed.out.begin(), listed.out.end(), '\n'), whole) << listed.out;
    EXPECT_TRUE(commands::run_validate(test::place(root), commands::ValidateArgs{}));
    // The next creation sweeps what the killed ones left.
    EXPECT_EQ(test::run_vrw({"new", "last"}, root).status, 0);
    EXPECT_FALSE(fs::exists(items / k_scratch_folder));
}

} // namespace
} // namespace vrw::model

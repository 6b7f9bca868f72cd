// The built program at the edges of its process: standard output that cannot be written, memory that runs
// out.

#include "app.hpp"
#include "platform/fd.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <new>
#include <stdexcept>

namespace vrw {
namespace {

// Runs `script` under /bin/sh in `cwd` with "$0" the built `vrw` (or `varnel-workflow`), so that the script
// can redirect the program's streams before it starts.
ProcessResult run_shell(const fs::path &cwd, const std::string &script, bool long_name = false)
{
    ProcessRequest request;
    request.argv = {"/bin/sh", "-c", script, long_name ? VRW_LONG_BINARY : VRW_BINARY};
    request.cwd = cwd;
    auto result = run_process(request);
    if (!result) {
        throw std::runtime_error("cannot run /bin/sh: " + result.error().cause.message());
    }
    return std::move(*result);
}

// A pipe whose reading end is closed, its writing end left open across exec for the shell to hand on.
class BrokenPipe {
  public:
    BrokenPipe()
    {
        int ends[2];
        if (::pipe(ends) != 0) {
            throw std::runtime_error("pipe failed");
        }
        ::close(ends[0]);
        m_write = Fd(ends[1]);
    }
    std::string redirect() const { return ">&" + std::to_string(m_write.get()); }

  private:
    Fd m_write;
};

TEST(ProcessEdges, WriteErrorsOnStandardOutputFailTheRun)
{
    test::TempRepo repo;
    repo.init();
    test::write(repo.path(), "workflow/workstreams/001-a/STATUS.md",
                "---\nstatus: open\nsummary: A\nupdated: 2024-01-01\n---\n");
    const BrokenPipe broken;
    const std::string full = "vrw: write error: No space left on device\n";
    const std::string closed = "vrw: write error: Bad file descriptor\n";
    struct Case {
        std::string script;
        int exit_code; // -1: ended by SIGPIPE
        std::string err;
    };
    const std::vector<Case> cases = {
        {"exec \"$0\" --version >/dev/full", 1, full},
        {"exec \"$0\" --help >&-", 1, closed},
        {"exec \"$0\" help status >/dev/full", 1, full},
        {"exec \"$0\" status list >/dev/full", 1, full},
        {"exec \"$0\" status list >&-", 1, closed},
        // A usage error writes nothing to standard output: its status stays.
        {"exec \"$0\" stat >/dev/full", 2, "error: The following argument was not expected: stat\n"},
        // A reader that went away ends the program quietly, unless SIGPIPE was ignored when it started.
        {"exec \"$0\" status list " + broken.redirect(), -1, ""},
        {"trap '' PIPE; exec \"$0\" status list " + broken.redirect(), 1, "vrw: write error: Broken pipe\n"},
    };
    for (const Case &c : cases) {
        const ProcessResult run = run_shell(repo.path(), c.script);
        EXPECT_EQ(run.exit_code, c.exit_code) << c.script;
        EXPECT_EQ(run.signal, c.exit_code == -1 ? SIGPIPE : 0) << c.script;
        EXPECT_TRUE(run.err.starts_with(c.err)) << c.script << "\n" << run.err;
    }

    // The long name names itself.
    const ProcessResult long_name = run_shell(repo.path(), "exec \"$0\" --version >/dev/full", true);
    EXPECT_EQ(long_name.exit_code, 1);
    EXPECT_EQ(long_name.err, "varnel-workflow: write error: No space left on device\n");

    // The change is made before its report fails, and it stays.
    const ProcessResult set = run_shell(repo.path(), "exec \"$0\" status set 001 completed >/dev/full");
    EXPECT_EQ(set.exit_code, 1);
    EXPECT_EQ(set.err, full);
    EXPECT_NE(test::read(repo.path(), "workflow/workstreams/001-a/STATUS.md").find("status: completed\n"),
              std::string::npos);
}

TEST(ProcessEdges, ExceptionsReachingMainBecomeOneLine)
{
    const auto message = [](auto thrown) { return exception_message(std::make_exception_ptr(thrown)); };
    EXPECT_EQ(message(std::bad_alloc()), "Out of memory");
    EXPECT_EQ(message(std::bad_array_new_length()), "Out of memory");
    EXPECT_EQ(message(std::runtime_error("Disk on fire")), "Disk on fire");
    EXPECT_EQ(message(42), "Unknown error");
}

TEST(ProcessEdges, RunningOutOfMemoryIsOneLineAndExitStatusOne)
{
#if defined(__SANITIZE_ADDRESS__)
    // AddressSanitizer's operator new reports and aborts where the C++ runtime's throws std::bad_alloc, and
    // it cannot start under an address-space limit; a build without it runs this test.
    GTEST_SKIP() << "needs a build without AddressSanitizer";
#endif
    test::TempRepo repo;
    repo.init();
    // A sparse status file larger than the address space left to the program: reading it exhausts memory.
    const fs::path status = repo.path() / "workflow/workstreams/001-a/STATUS.md";
    test::write(repo.path(), "workflow/workstreams/001-a/STATUS.md", "");
    fs::resize_file(status, 300'000'000);
    const ProcessResult run = run_shell(repo.path(), "ulimit -v 250000 && exec \"$0\" status list");
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err, "Out of memory\n");
}

} // namespace
} // namespace vrw

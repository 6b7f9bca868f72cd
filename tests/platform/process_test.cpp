#include "platform/process.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>

namespace vrw {
namespace {

ProcessRequest program(std::vector<std::string> argv, fs::path cwd = {})
{
    ProcessRequest request;
    request.argv = std::move(argv);
    request.cwd = std::move(cwd);
    return request;
}

ProcessRequest shell(std::string script, StdinMode stdin_mode = StdinMode::closed, std::string input = {})
{
    ProcessRequest request;
    request.argv = {"/bin/sh", "-c", std::move(script)};
    request.stdin_mode = stdin_mode;
    request.input = std::move(input);
    return request;
}

TEST(RunProcess, DrainsBothOutputsWhileFeedingLargeInput)
{
    // The child fills stderr before it reads anything, then echoes its input: both pipes and the input are
    // several times larger than a pipe buffer, so a helper that serves them one after another deadlocks.
    std::string input(5'000'000, 'x');
    for (std::size_t i = 0; i < input.size(); i += 977) {
        input[i] = static_cast<char>('a' + i % 26);
    }
    const auto result = run_process(shell("head -c 3000000 /dev/zero >&2; cat", StdinMode::text, input));
    ASSERT_TRUE(result) << result.error().cause.message();
    EXPECT_TRUE(result->success());
    EXPECT_EQ(result->out, input);
    EXPECT_EQ(result->err, std::string(3'000'000, '\0'));
}

TEST(RunProcess, ReportsExitStatusSignalAndOutputs)
{
    const auto exited = run_process(shell("printf out; printf err >&2; exit 3"));
    ASSERT_TRUE(exited);
    EXPECT_EQ(exited->exit_code, 3);
    EXPECT_EQ(exited->signal, 0);
    EXPECT_FALSE(exited->success());
    EXPECT_EQ(exited->out, "out");
    EXPECT_EQ(exited->err, "err");

    const auto killed = run_process(shell("kill -TERM $$"));
    ASSERT_TRUE(killed);
    EXPECT_EQ(killed->signal, SIGTERM);
    EXPECT_EQ(killed->exit_code, -1);
    EXPECT_FALSE(killed->success());
}

TEST(RunProcess, WorkingDirectoryStdinAndEnvironment)
{
    test::TempDir dir;
    const auto in_dir = run_process(program({"pwd"}, dir.path()));
    ASSERT_TRUE(in_dir);
    EXPECT_EQ(in_dir->out, dir.path().string() + "\n");

    // A closed input reads as empty at once rather than waiting on our own standard input.
    const auto closed = run_process(shell("cat; echo done"));
    ASSERT_TRUE(closed);
    EXPECT_EQ(closed->out, "done\n");

    const auto empty_text = run_process(shell("cat; echo done", StdinMode::text));
    ASSERT_TRUE(empty_text);
    EXPECT_EQ(empty_text->out, "done\n");

    ProcessRequest env = shell("echo \"$VRW_A|${VRW_B-unset}|$VRW_C\"");
    env.env = {"VRW_A=one", "VRW_B", "VRW_C=x=y"};
    ::setenv("VRW_B", "inherited", 1);
    const auto changed = run_process(env);
    ::unsetenv("VRW_B");
    ASSERT_TRUE(changed);
    EXPECT_EQ(changed->out, "one|unset|x=y\n");
}

TEST(RunProcess, ChildGetsDefaultSigpipe)
{
    // Our test process ignores SIGPIPE; `yes` must still die quietly of it rather than report a write error.
    const auto result = run_process(shell("yes | head -c 2"));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->out, "y\n");
    EXPECT_EQ(result->err, "");
}

TEST(RunProcess, OutputPastTheLimitEndsTheChildAndTheRun)
{
    // The limit counts both outputs together. A child past it is killed and waited for, also one that would
    // write without end or sit idle afterwards; each writes its process id to the file `pid` first.
    struct Case {
        const char *script;
        std::size_t out; // kept bytes on success
        std::size_t err;
        bool fails;
    };
    const Case cases[] = {
        {"head -c 1000 /dev/zero", 1000, 0, false},
        {"head -c 600 /dev/zero; head -c 400 /dev/zero >&2", 600, 400, false},
        {"head -c 1001 /dev/zero", 0, 0, true},
        {"head -c 600 /dev/zero; head -c 401 /dev/zero >&2", 0, 0, true},
        {"echo $$ > pid; exec cat /dev/zero", 0, 0, true},
        {"echo $$ > pid; exec cat /dev/zero >&2", 0, 0, true},
        {"echo $$ > pid; head -c 1001 /dev/zero; exec sleep 600", 0, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.script);
        test::TempDir dir;
        ProcessRequest request = shell(c.script);
        request.cwd = dir.path();
        request.output_limit = 1000;
        const auto result = run_process(request);
        if (!c.fails) {
            ASSERT_TRUE(result) << result.error().cause.message();
            EXPECT_TRUE(result->success());
            EXPECT_EQ(result->out.size(), c.out);
            EXPECT_EQ(result->err.size(), c.err);
            continue;
        }
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().stage, ProcessError::Stage::wait);
        if (const std::string pid = test::read(dir.path(), "pid"); !pid.empty()) {
            // Reaped: not even a zombie is left.
            EXPECT_EQ(::kill(std::stoi(pid), 0), -1);
            EXPECT_EQ(errno, ESRCH);
        }
    }
}

TEST(RunProcess, StartFailuresAreSpawnStage)
{
    const auto missing = run_process(program({"vrw-test-no-such-program"}));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().stage, ProcessError::Stage::spawn);
    EXPECT_EQ(missing.error().cause.os_code(), std::errc::no_such_file_or_directory);

    const auto bad_cwd = run_process(program({"true"}, "/nonexistent/vrw-test"));
    ASSERT_FALSE(bad_cwd);
    EXPECT_EQ(bad_cwd.error().stage, ProcessError::Stage::spawn);
    EXPECT_EQ(bad_cwd.error().cause.os_code(), std::errc::no_such_file_or_directory);

    const auto no_argv = run_process({});
    ASSERT_FALSE(no_argv);
    EXPECT_EQ(no_argv.error().stage, ProcessError::Stage::spawn);
}

TEST(RunProcess, ChildThatIgnoresItsInputIsWriteStage)
{
    // With the default disposition the EPIPE would be a SIGPIPE that ends the test run.
    const auto previous = std::signal(SIGPIPE, SIG_DFL);
    const auto result = run_process(shell("echo bye", StdinMode::text, std::string(4'000'000, 'x')));
    const auto during = std::signal(SIGPIPE, previous);
    EXPECT_EQ(during, SIG_DFL); // restored after the run
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().stage, ProcessError::Stage::write_input);
    EXPECT_EQ(result.error().cause.os_code(), std::errc::broken_pipe);
}

TEST(OutputText, IsWellFormedAndTrimmed)
{
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    const Case cases[] = {
        {"", ""},
        {" \t\n", ""},
        {"git@example.com:o/r.git\n", "git@example.com:o/r.git"},
        {"fatal: a\n  b \n", "fatal: a\n  b"},                        // inner lines and spaces kept
        {"\xc2\xa0name\xe2\x80\x83\r\n", "name"},                     // Unicode white space trimmed too
        {"bad \xff\xfe name\n", "bad \xef\xbf\xbd\xef\xbf\xbd name"}, // each ill-formed byte replaced
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.bytes));
        EXPECT_EQ(output_text(c.bytes), c.text);
    }
}

} // namespace
} // namespace vrw

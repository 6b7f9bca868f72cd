// Files that are not regular files (a FIFO, a device, a folder) where the program expects one: every read
// fails at once with "Failed to read {path}", and `github sync` fails such an item before any call. A FIFO
// would block a reader for ever and a link to /dev/zero never ends, so each check runs in a child process
// that an alarm ends: a regression fails the test instead of hanging the suite.

#include "commands/status.hpp"
#include "commands/validate.hpp"
#include "github/fake_gh.hpp"
#include "model/naming.hpp"
#include "model/status_document.hpp"
#include "platform/fd.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>

namespace vrw {
namespace {

// Runs `check` in a child process that SIGALRM ends after 10 seconds and gives the text it returned, or
// "killed by signal N".
std::string in_child(const std::function<std::string()> &check)
{
    int ends[2];
    if (::pipe(ends) != 0) {
        return "no pipe";
    }
    Fd read_end(ends[0]);
    Fd write_end(ends[1]);
    const pid_t pid = ::fork();
    if (pid == 0) {
        read_end.reset();
        ::alarm(10);
        const std::string text = check();
        (void)write_all(write_end.get(), text);
        ::_exit(0);
    }
    write_end.reset();
    std::string text;
    char buffer[4096];
    for (ssize_t n = 0; (n = ::read(read_end.get(), buffer, sizeof buffer)) != 0;) {
        if (n > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        } else if (errno != EINTR) {
            break;
        }
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
        return "killed by signal " + std::to_string(WTERMSIG(status));
    }
    return text;
}

std::string message(const auto &result)
{
    return result ? std::string("read") : result.error().message();
}

// Puts a FIFO or a link to a device at root/`relative` in place of a file.
void make_special(const fs::path &root, const fs::path &relative, const char *kind)
{
    const fs::path path = root / relative;
    fs::create_directories(path.parent_path());
    fs::remove(path);
    if (std::string_view(kind) == "fifo") {
        ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
    } else {
        fs::create_symlink(kind, path);
    }
}

constexpr const char *k_special_kinds[] = {"fifo", "/dev/zero", "/dev/null"};

TEST(SpecialFiles, TheFileReaderReadsOnlyRegularFiles)
{
    test::TempDir dir;
    test::write(dir.path(), "regular", "text");
    fs::create_symlink(dir.path() / "regular", dir.path() / "link");
    for (const char *name : {"regular", "link"}) {
        EXPECT_EQ(in_child([&] { return read_text_file(dir.path() / name).value_or("failed"); }), "text");
    }
    for (const char *kind : k_special_kinds) {
        make_special(dir.path(), "special", kind);
        const fs::path path = dir.path() / "special";
        const std::string outcome = in_child([&] {
            const auto regular = read_text_file_if_regular_at(open_directory(dir.path()).value(), "special");
            return message(read_file(path)) + ", " + message(read_text_file(path)) + ", " +
                   (regular && !*regular ? "none" : "read");
        });
        EXPECT_EQ(outcome, "not a regular file, not a regular file, none") << kind;
    }
    EXPECT_EQ(in_child([&] { return message(read_file(dir.path())); }), "Is a directory");
}

std::string status_file(std::string_view status)
{
    return "---\nstatus: " + std::string(status) + "\nsummary: s\nupdated: 2024-01-02\n---\n";
}

// A patch file that is no regular file is no patch (the listing and the references skip it), so the commands
// meet such a file only as a workstream's `STATUS.md`; the status reader refuses it wherever it is.
TEST(SpecialFiles, StatusCommandsAndValidateFailOnAStatusFileThatIsNoRegularFile)
{
    test::TempRepo repo;
    repo.init();
    const fs::path root = repo.path();
    test::write(root, "workflow/workstreams/001-a/STATUS.md", status_file("open"));
    const fs::path status = root / "workflow/workstreams/002-b/STATUS.md";
    const auto show = [&] {
        return test::lines_or_error(
            commands::run_status(test::place(root), commands::StatusArgs{"002", std::nullopt}));
    };
    const auto set = [&] {
        return test::lines_or_error(commands::run_status(
            test::place(root),
            commands::StatusArgs{std::nullopt, commands::StatusCommand{commands::StatusSetArgs{
                                                   "002", "completed", {}, {}, false}}}));
    };
    const auto list = [&] {
        return test::lines_or_error(commands::run_status(
            test::place(root),
            commands::StatusArgs{std::nullopt, commands::StatusCommand{commands::StatusListArgs{}}}));
    };
    const auto validate = [&] {
        return test::lines_or_error(commands::run_validate(test::place(root), commands::ValidateArgs{}));
    };
    for (const char *kind : k_special_kinds) {
        make_special(root, status.lexically_relative(root), kind);
        const std::string failure = "error: Failed to read " + status.string();
        const std::string outcome = in_child([&] {
            return show() + "|" + set() + "|" + list() + "|" + validate() + "|" +
                   message(model::parse_status_file(status));
        });
        EXPECT_EQ(outcome, failure + "|" + failure + "|" + failure + "|" + failure + "|Failed to read " +
                               status.string())
            << kind;
    }
}

TEST(SpecialFiles, GithubSyncMakesNoCallForAnItemWithAFileThatIsNoRegularFile)
{
    test::GithubRepo repo;
    const fs::path workstream = repo.add_workstream("001-a");
    struct Case {
        fs::path special;
        const char *target;
    };
    const Case cases[] = {
        {workstream / "STATUS.md", "001-a"},
        {workstream / "plan.md", "001-a"},
    };
    for (const Case &c : cases) {
        for (const char *kind : k_special_kinds) {
            const std::string saved = test::read(repo.path(), c.special);
            make_special(repo.path(), c.special, kind);
            const std::string outcome = in_child([&] {
                commands::GithubSyncArgs args;
                args.target = c.target;
                return test::lines_or_error(repo.sync(args));
            });
            EXPECT_EQ(outcome, "error: Failed to read " + (repo.path() / c.special).string())
                << c.special << " " << kind;
            EXPECT_TRUE(repo.gh().calls().empty()) << c.special << " " << kind;
            fs::remove(repo.path() / c.special);
            test::write(repo.path(), c.special, saved);
        }
    }
}

} // namespace
} // namespace vrw

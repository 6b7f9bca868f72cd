// End-to-end checks of the built programs: streams and exit statuses as users and scripts see them.

#include "e2e_support.hpp"
#include "platform/clock.hpp"
#include "platform/process.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vrw {
namespace {

// With no arguments the help goes to standard error with status 2. `--version` alone succeeds on
// standard output.
TEST(EndToEnd, HelpVersionAndUsage)
{
    test::TempDir dir;
    const test::Run bare = test::run_vrw({}, dir.path());
    EXPECT_EQ(bare.status, 2);
    EXPECT_EQ(bare.out, "");
    EXPECT_TRUE(bare.err.starts_with("Lightweight workflow CLI for planning with AI assistance\n"));

    const test::Run version = test::run_vrw({"--version"}, dir.path());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, "varnel-workflow 0.2.0\n");

    // "stat" is no command: a usage error with status 2 whose message quotes the word typed.
    const test::Run usage = test::run_vrw({"stat"}, dir.path());
    EXPECT_EQ(usage.status, 2);
    EXPECT_EQ(usage.out, "");
    EXPECT_NE(usage.err.find("stat"), std::string::npos);
}

TEST(EndToEnd, InitPrintsTwoLinesAndFailuresGoToStderr)
{
    test::TempRepo repo;
    // Run under the long program name, which is also the name the next-step line gives.
    const test::Run first = test::run_vrw({"init"}, repo.path(), true);
    EXPECT_EQ(first.status, 0);
    EXPECT_EQ(first.out,
              "Initialized Varnel Workflow in: " + repo.path().string() +
                  "\nNext step: run varnel-workflow new \"<workstream name>\" or varnel-workflow patch "
                  "new \"<patch name>\"\n");
    EXPECT_EQ(first.err, "");

    // A plain temporary folder outside any git repository, so no root is found and the failure
    // goes only to standard error.
    test::TempDir outside;
    const test::Run failed = test::run_vrw({"init"}, outside.path());
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.out, "");
    EXPECT_EQ(failed.err,
              "Repository root not found from the current working directory. Run this command from "
              "inside a git repository or worktree.\n");
}

TEST(EndToEnd, DeletedWorkingDirectory)
{
    test::TempDir dir;
    const fs::path gone = dir.path() / "gone";
    fs::create_directory(gone);
    // A shell removes its own working directory, then becomes vrw.
    ProcessRequest request;
    // After `-c script`, VRW_BINARY becomes "$0" and the test's arguments become "$@". `exec`
    // replaces the shell with vrw, already inside the removed folder.
    const std::string script =
        "cd '" + gone.string() + "' && rmdir '" + gone.string() + "' && exec \"$0\" \"$@\"";
    // `--help` needs no working directory and succeeds. `status` fails with 1. The empty prefix
    // for `--help` accepts any standard error.
    for (const auto &[args, status, stream_text] :
         std::vector<std::tuple<std::vector<std::string>, int, std::string>>{
             {{"--help"}, 0, ""}, {{"status"}, 1, "Failed to determine the current working directory: "}}) {
        // Re-created on each pass, because the script removes it.
        fs::create_directory(gone);
        request.argv = {"/bin/sh", "-c", script, VRW_BINARY};
        request.argv.insert(request.argv.end(), args.begin(), args.end());
        const auto result = run_process(request);
        ASSERT_TRUE(result);
        EXPECT_EQ(result->exit_code, status);
        EXPECT_TRUE(result->err.starts_with(stream_text)) << result->err;
    }
}

} // namespace
} // namespace vrw

namespace vrw {
namespace {

TEST(EndToEnd, NewUserSession)
{
    test::TempRepo repo;
    const auto run = [&](std::vector<std::string> args) { return test::run_vrw(args, repo.path()); };
    ASSERT_EQ(run({"init"}).status, 0);
    const test::Run created = run({"new", "Billing export"});
    EXPECT_EQ(created.out, "Created workstream: workflow/workstreams/001-billing-export\n"
                           "Next step: fill in STATUS.md, spec.md, ux.md, plan.md, and tasks.md\n");
    EXPECT_EQ(run({"patch", "new", "Fix login"}).out,
              "Created patch: workflow/patches/0001-fix-login.md\n"
              "Next step: fill in the patch summary, scope, implementation notes, and validation.\n");

    // The date the item files get; `status set` writes it into Updated.
    const std::string today = today_string();
    EXPECT_EQ(run({"status", "001"}).out,
              "Workstream: 001-billing-export\nStatus: open\nSummary: Billing Export is "
              "active and ready for implementation.\nUpdated: " +
                  today + "\n");
    // Repeated `--pr` flags keep the order given (12, 7); they are not sorted.
    EXPECT_EQ(
        run({"status", "set", "001", "completed", "--pr", "12", "--pr", "7"}).out,
        "Updated status for workstream: 001-billing-export\nStatus: completed\nSummary: Billing Export is "
        "active and ready for implementation.\nUpdated: " +
            today + "\nPRs: 12, 7\n");
    EXPECT_EQ(run({"status", "list", "--status", "completed"}).out,
              "001-billing-export: completed | " + today +
                  " | Billing Export is active and ready for implementation. | PRs: 12, 7\n");
    EXPECT_EQ(run({"patch", "status", "list"}).out,
              "0001-fix-login: open | " + today + " | Fix Login is active and ready for implementation.\n");

    // Without a workstream, `status` prints its own usage and exits 1, not the parser's 2.
    const test::Run usage = run({"status"});
    EXPECT_EQ(usage.status, 1);
    EXPECT_EQ(usage.out, "");
    EXPECT_TRUE(usage.err.starts_with("Usage:\n  vrw status <workstream>\n"));
}

} // namespace
} // namespace vrw

namespace vrw {
namespace {

TEST(EndToEnd, ContractsAndValidate)
{
    test::TempRepo repo;
    const auto run = [&](std::vector<std::string> args) { return test::run_vrw(args, repo.path()); };
    run({"init"});
    run({"new", "Billing export"});
    EXPECT_EQ(run({"openapi", "init", "001"}).status, 0);
    EXPECT_EQ(run({"openapi", "validate", "001"}).out,
              "Validated OpenAPI contract: workflow/workstreams/001-billing-export/contracts/openapi.yaml\n");
    run({"schema", "new", "001", "Order line"});
    run({"schema", "new", "001", "Address"});
    // Schemas come in name order, address before order-line, not in creation order, with slugged
    // file names.
    EXPECT_EQ(run({"schema", "validate", "001"}).out,
              "Validated 2 JSON Schema file(s).\n"
              "- workflow/workstreams/001-billing-export/contracts/schemas/address.schema.json\n"
              "- workflow/workstreams/001-billing-export/contracts/schemas/order-line.schema.json\n");
    // Three contracts: the OpenAPI file plus the two schemas.
    EXPECT_EQ(
        run({"validate"}).out,
        "Repository validation passed.\nWorkstreams checked: 1\nPatches checked: 0\nContracts checked: 3\n");

    // One patch without frontmatter fails the whole run: status 1, nothing on standard output.
    test::write(repo.path(), "workflow/patches/0001-broken.md", "no frontmatter\n");
    const test::Run broken = run({"validate"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_EQ(broken.out, "");
    EXPECT_EQ(broken.err, "Status file must start with frontmatter\n");
}

} // namespace
} // namespace vrw

namespace vrw {
namespace {

// Text from item files shown on a terminal: every control character a terminal would act on (C0 but tab, DEL,
// C1 written in UTF-8) is a '?', as `ls` shows names; into a pipe the same text goes byte for byte.
TEST(EndToEnd, ControlCharactersFromFilesReachATerminalAsQuestionMarks)
{
    test::TempRepo repo;
    ASSERT_EQ(test::run_vrw({"init"}, repo.path()).status, 0);
    // Sets the window title, erases the line, returns the cursor, a C1 CSI, a NEL, DEL, a line feed.
    const std::string name = "001-\x1b[7mx";
    // The summary is written with YAML double-quoted escapes, which reading turns into the raw
    // bytes held in `summary`.
    test::write(repo.path(), "workflow/workstreams/" + name + "/STATUS.md",
                "---\nstatus: open\nsummary: "
                "\"Fine\\e]0;pwned\\a\\e[2K\\r\\u009b31m\\x85\\x7f\\tcaf\xc3\xa9\\nnext\"\n"
                "updated: 2024-05-01\n---\n");
    const std::string summary = "Fine\x1b]0;pwned\x07\x1b[2K\r\xc2\x9b"
                                "31m\xc2\x85\x7f\tcaf\xc3\xa9\nnext";
    // Each of ESC, BEL, CR, DEL, LF and each two-byte C1 sequence becomes one '?': "\xc2\x9b"
    // gives a single '?'. Tab and the two bytes of é pass through.
    const std::string shown = "Fine?]0;pwned??[2K??31m??\tcaf\xc3\xa9?next";

    test::TerminalRun list({"status", "list"}, repo.path());
    EXPECT_EQ(list.wait(), 0);
    // On the terminal, the line's closing LF arrives as CR LF.
    EXPECT_EQ(list.output(), "001-?[7mx: open | 2024-05-01 | " + shown + "\r\n");
    test::TerminalRun show({"status", "001"}, repo.path());
    EXPECT_EQ(show.wait(), 0);
    EXPECT_NE(show.output().find("\r\nSummary: " + shown + "\r\n"), std::string::npos) << show.output();

    // Through a pipe nothing is replaced, so the raw name and summary come back.
    const test::Run piped = test::run_vrw({"status", "list"}, repo.path());
    EXPECT_EQ(piped.out, name + ": open | 2024-05-01 | " + summary + "\n");

    // The error message names a file by its path, which comes from the repository too.
    test::write(repo.path(), "workflow/workstreams/002-\x1b]0;t\x07/STATUS.md",
                "---\nstatus: open\nupdated: 2024-05-01\n---\n");
    test::TerminalRun failed({"status", "list"}, repo.path());
    // `wait` returns the raw wait status, so exit code 1 shows as 1 << 8, which is 256.
    EXPECT_EQ(failed.wait(), 1 << 8);
    EXPECT_NE(failed.output().find("/002-?]0;t?/STATUS.md\r\n"), std::string::npos) << failed.output();
    // No ESC anywhere in what the terminal received, not even from the path.
    EXPECT_EQ(failed.output().find('\x1b'), std::string::npos) << failed.output();
    const test::Run failed_piped = test::run_vrw({"status", "list"}, repo.path());
    EXPECT_NE(failed_piped.err.find("/002-\x1b]0;t\x07/STATUS.md\n"), std::string::npos) << failed_piped.err;
}

// The parser's own texts (errors, usage lines, help) quote the words typed and name the program by argv[0],
// either of which may hold escape sequences: on a terminal they show as '?' like the rest; piped, unchanged.
TEST(EndToEnd, ParserTextsReachATerminalFiltered)
{
    test::TempDir dir;
    struct Case {
        std::optional<std::string> argv0;
        std::vector<std::string> args;
        int exit_status;
        std::string shown;
    };
    // A case without argv0 runs under the built program's path. Usage errors give 2, while
    // `--help` gives 0 but prints the same usage line, with argv0 filtered.
    const Case cases[] = {
        {std::nullopt,
         {"status", "set", "001-a", "open", "--pr", "\x1b]52;c;SGVsbG8=\a"},
         2,
         "--pr: invalid digit found in '?]52;c;SGVsbG8=?'\r\n"},
        {std::nullopt, {"\x1b]0;X\a"}, 2, "not expected: ?]0;X?\r\n"},
        {"\x1b]0;Y\a", {"stat"}, 2, "Usage: ?]0;Y? <COMMAND>\r\n"},
        {"\x1b]0;Y\a", {"--help"}, 0, "Usage: ?]0;Y? <COMMAND>\r\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.front());
        test::TerminalRun run(c.args, dir.path(), 80, 24, c.argv0);
        // Shifted by 8 to match a wait status with a normal exit.
        EXPECT_EQ(run.wait(), c.exit_status << 8);
        // Printed escaped, so that a failure does not act on the terminal that shows it.
        const std::string output = ::testing::PrintToString(run.output());
        EXPECT_NE(run.output().find(c.shown), std::string::npos) << output;
        // Covers both BEL and ESC.
        EXPECT_EQ(run.output().find_first_of("\x1b\a"), std::string::npos) << output;
    }

    // Piped, the same unknown word comes back byte for byte in the error.
    const test::Run piped = test::run_vrw({"\x1b]0;X\a"}, dir.path());
    EXPECT_EQ(piped.status, 2);
    EXPECT_NE(piped.err.find("not expected: \x1b]0;X\a\n"), std::string::npos)
        << ::testing::PrintToString(piped.err);
}

} // namespace
} // namespace vrw

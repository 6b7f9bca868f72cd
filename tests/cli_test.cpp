/*
 * Tests `parse_cli` and `program_name_from` by feeding them argument vectors and capturing both
 * output streams. `parse` builds an argv whose first entry is a program path. `exit_status` folds
 * the result into one number: the status the parser returned, or -1 when it produced a `Cli`
 * command. The cases check which inputs stop with status 0 and text on standard output, and which
 * stop with status 2 and text on standard error. They also check how pull request numbers are
 * read, that the argument records are filled, and which display name each program path yields.
 */
#include "cli.hpp"

#include <gtest/gtest.h>

#include <sstream>

namespace vrw {
namespace {

struct Parsed {
    std::variant<Cli, int> result;
    std::string out;
    std::string err;
};

// `words` is held by value for the whole call, so the pointers pushed into argv stay valid while
// `parse_cli` runs.
Parsed parse(std::vector<std::string> words, const char *program = "/usr/local/bin/vrw")
{
    std::vector<const char *> argv{program};
    for (const auto &w : words) {
        argv.push_back(w.c_str());
    }
    std::ostringstream out;
    std::ostringstream err;
    auto result = parse_cli(static_cast<int>(argv.size()), argv.data(), out, err);
    return {std::move(result), out.str(), err.str()};
}

int exit_status(const Parsed &p)
{
    // -1 cannot be confused with a real status in these tests, since every expected status is 0 or
    // 2.
    return std::holds_alternative<int>(p.result) ? std::get<int>(p.result) : -1;
}

TEST(Cli, ExitStatusesAndStreams)
{
    struct Case {
        std::vector<std::string> words;
        int status; // -1: parsed into a command
        bool on_stdout;
    };
    const Case cases[] = {
        {{"--help"}, 0, true},
        {{"-h"}, 0, true},
        {{"status", "set", "--help"}, 0, true},
        {{"help"}, 0, true},
        {{"help", "patch", "status"}, 0, true},
        {{"--version"}, 0, true},
        {{"-V"}, 0, true},
        {{"status", "-V"}, 2, false}, // version only at the top
        {{"Init"}, 2, false},         // exact names
        {{"stat"}, 2, false},         // no abbreviations
        {{"help", "nosuch"}, 2, false},
        {{"patch"}, 2, false}, // required subcommand: help on stderr
        {{"github"}, 2, false},
        {{"hooks", "nosuch"}, 2, false},
        {{"new"}, 2, false},
        {{"new", "a", "b"}, 2, false},
        {{"validate", "003", "init"}, 2, false},
        {{"status", "003", "set", "003", "open"}, 2, false},
        {{"patch", "status", "0001", "list"}, 2, false},
        {{"status", "set", "003", "open", "++", "003"}, 2, false},
        {{"github", "sync", "x", "--all"}, 2, false},
        {{"github", "sync", "--all", "--changed"}, 2, false},
        {{"hooks", "install", "--force=false"}, 2, false},
        {{"status", "set", "1", "open", "--pr", "12", "7"}, 2, false},
        {{"new", "\xff"}, 2, false}, // invalid UTF-8
        {{"status"}, -1, false},     // the command itself answers with its usage text
        {{"new", "status"}, -1, false},
        {{"new", ""}, -1, false},
        {{"github", "sync"}, -1, false},
    };
    for (const auto &c : cases) {
        const Parsed p = parse(c.words);
        const std::string line = ::testing::PrintToString(c.words);
        EXPECT_EQ(exit_status(p), c.status) << line << p.err;
        // Streams are checked only when the parser stopped: the expected stream gets text and the
        // other stays empty, never both.
        if (c.status >= 0) {
            EXPECT_EQ(!p.out.empty(), c.on_stdout) << line;
            EXPECT_EQ(!p.err.empty(), !c.on_stdout) << line;
        }
    }
}

TEST(Cli, EmptyCommandLineShowsTopLevelHelpOnStderr)
{
    const Parsed p = parse({});
    EXPECT_EQ(exit_status(p), 2);
    EXPECT_TRUE(p.out.empty());
    EXPECT_TRUE(p.err.starts_with("Lightweight workflow CLI for planning with AI assistance\n\nUsage: vrw "));
    EXPECT_TRUE(
        p.err.ends_with("\nCommon commands:\n  vrw init\n  vrw new \"feature name\"\n  vrw patch new \"small "
                        "fix\"\n  vrw validate\n  vrw hooks install\n  vrl\n"));
}

TEST(Cli, VersionNamesTheCommandNotTheDisplayName)
{
    EXPECT_EQ(parse({"--version"}, "/opt/x/vrw").out, "varnel-workflow 0.2.0\n");
}

TEST(Cli, PullRequestNumbersAreStrictUnsigned64BitDecimals)
{
    // Each of these forms exits with 2: a sign, a fraction, hex, 2^64 (one past the largest
    // unsigned 64-bit value), letters and the empty string.
    for (const char *bad : {"-1", "1.5", "0x10", "+5", "abc", "18446744073709551616", ""}) {
        EXPECT_EQ(exit_status(parse({"status", "set", "1", "open", "--pr", bad})), 2) << bad;
    }
    // The largest 64-bit value, a leading-zero value given with `=` (read as decimal 10, not
    // octal) and a plain value are collected in the order given; `--summary` accepts an empty
    // string.
    const Parsed p = parse({"status", "set", "1", "open", "--pr", "18446744073709551615", "--pr=010", "--pr",
                            "7", "--clear-prs", "--summary", ""});
    ASSERT_EQ(exit_status(p), -1) << p.err;
    const auto &args = std::get<commands::StatusArgs>(std::get<Cli>(p.result).command);
    ASSERT_TRUE(args.command);
    const auto &set = std::get<commands::StatusSetArgs>(*args.command);
    EXPECT_EQ(set.prs, (std::vector<std::uint64_t>{18446744073709551615u, 10, 7}));
    EXPECT_TRUE(set.clear_prs);
    EXPECT_EQ(set.summary, "");
    EXPECT_FALSE(args.workstream);
}

TEST(Cli, RecordsAreFilled)
{
    // Each call assumes parsing succeeded: `std::get` throws on an exit status, which fails the
    // test.
    auto command = [](std::vector<std::string> words) {
        return std::get<Cli>(parse(std::move(words)).result).command;
    };

    const auto patch = std::get<commands::PatchArgs>(command({"patch", "status", "0007"}));
    EXPECT_EQ(std::get<commands::PatchStatusArgs>(patch.command).patch, "0007");
    EXPECT_FALSE(std::get<commands::PatchStatusArgs>(patch.command).command);

    const auto list = std::get<commands::StatusArgs>(command({"status", "list", "--status", "open"}));
    EXPECT_EQ(std::get<commands::StatusListArgs>(*list.command).status, "open");

    const auto sync = std::get<commands::GithubSyncArgs>(
        std::get<commands::GithubArgs>(command({"github", "sync", "--changed", "--status", "x", "--dry-run"}))
            .command);
    // Only the flags given are set; `--all` and the target stay unset.
    EXPECT_TRUE(sync.changed && sync.dry_run && !sync.all && !sync.target);
    EXPECT_EQ(sync.status, "x");

    const auto schema = std::get<commands::SchemaArgs>(command({"schema", "new", "001", "Order line"}));
    EXPECT_EQ(std::get<commands::SchemaNewArgs>(schema.command).name, "Order line");

    const auto openapi = std::get<commands::OpenApiArgs>(command({"openapi", "validate", "x.yaml"}));
    EXPECT_EQ(std::get<commands::ContractValidateArgs>(openapi.command).target, "x.yaml");
    EXPECT_TRUE(std::get<commands::HooksArgs>(command({"hooks", "install", "--force"})).install.force);
    EXPECT_FALSE(std::get<commands::ValidateArgs>(command({"validate"})).target);
}

TEST(Cli, DisplayNames)
{
    struct Case {
        std::vector<const char *> argv;
        const char *name;
    };
    // An empty argv, an empty path, paths made only of dots or slashes, and a name with invalid
    // UTF-8 all fall back to the command name. Trailing slashes and a trailing "." are dropped
    // before the last component is taken, and an extension such as ".exe" is kept.
    const Case cases[] = {
        {{}, "varnel-workflow"},    {{"/opt/tools/vrw"}, "vrw"},
        {{"vrw.exe"}, "vrw.exe"},   {{"/usr/bin/vrw/"}, "vrw"},
        {{"./vrw/."}, "vrw"},       {{"."}, "varnel-workflow"},
        {{"/"}, "varnel-workflow"}, {{"../.."}, "varnel-workflow"},
        {{""}, "varnel-workflow"},  {{"/bin/\xff"}, "varnel-workflow"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(program_name_from(static_cast<int>(c.argv.size()), c.argv.data()), c.name);
    }
}

} // namespace
} // namespace vrw

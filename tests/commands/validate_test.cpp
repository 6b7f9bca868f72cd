/*
 * Runs run_validate against a fresh temporary repository in each test and compares either its
 * output lines or its first error message. The fixture adds workstream folders that each hold the
 * same STATUS.md, plus patch files, then runs the command from the root or from a subfolder. A run
 * with no target reports counts of workstreams, patches and contracts, while a target narrows the
 * run to one workstream or one patch. Tests change the tree between runs, so each expectation
 * depends on the files left by the steps before it.
 */
#include "commands/validate.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vrw::commands {
namespace {

// Valid status text with frontmatter. Every workstream gets it, and so does every patch unless the
// test passes other text.
constexpr std::string_view k_status = "---\nstatus: open\nsummary: S\nupdated: 2024-01-01\n---\n\n# Body\n";
// Carries every member the OpenAPI check requires: an `openapi` string, an `info` mapping with
// string title and version, and a `paths` mapping.
constexpr std::string_view k_openapi = "openapi: 3.1.0\ninfo: {title: T, version: v}\npaths: {}\n";
// The `channels` mapping satisfies the AsyncAPI rule that needs channels or operations.
constexpr std::string_view k_asyncapi = "asyncapi: 3.0.0\ninfo: {title: T, version: v}\nchannels: {}\n";

class Validate : public ::testing::Test {
  protected:
    Validate() { repo.init(); }

    // Returns the absolute folder, so tests can add contracts beneath it.
    fs::path workstream(std::string_view name) const
    {
        const fs::path folder = repo.path() / "workflow/workstreams" / name;
        test::write(folder, "STATUS.md", k_status);
        return folder;
    }
    void patch(std::string_view name, std::string_view text = k_status) const
    {
        test::write(repo.path() / "workflow/patches", name, text);
    }

    // An empty `sub` runs from the root; otherwise the working directory is `sub` below the root.
    Result<CommandOutput> run(std::optional<std::string> target = std::nullopt,
                              const fs::path &sub = {}) const
    {
        return run_validate(test::place(repo.path(), sub.empty() ? repo.path() : repo.path() / sub),
                            ValidateArgs{std::move(target)});
    }
    // Turns a run into "succeeded" or its error text, so tests about failure order become plain
    // string comparisons.
    std::string message(std::optional<std::string> target = std::nullopt) const
    {
        const auto result = run(std::move(target));
        return result ? "succeeded" : result.error().message();
    }

    test::TempRepo repo;
};

TEST_F(Validate, EmptyRepositoryPasses)
{
    // With no workflow folders at all, the command still passes and reports zero counts in a fixed
    // four-line order.
    EXPECT_EQ(run().value(), (CommandOutput{"Repository validation passed.", "Workstreams checked: 0",
                                            "Patches checked: 0", "Contracts checked: 0"}));
}

TEST_F(Validate, CountsEveryContractFile)
{
    // 001-a holds two YAML contracts and three schemas, giving five contracts in total.
    const fs::path a = workstream("001-a");
    test::write(a, "contracts/openapi.yaml", k_openapi);
    test::write(a, "contracts/asyncapi.yaml", k_asyncapi);
    for (const char *name : {"x.json", "y.json", "z.json"}) {
        test::write(a, fs::path("contracts/schemas") / name, "{}");
    }
    const fs::path b = workstream("002-b");
    fs::create_directories(b / "contracts/openapi.yaml"); // the wrong kind of entry is skipped
    ASSERT_EQ(::mkfifo((b / "contracts/asyncapi.yaml").c_str(), 0644), 0); // and not opened: no blocking
    // A plain file named schemas is skipped too, so 002-b adds no contracts to the count.
    test::write(b, "contracts/schemas", "not a folder");
    patch("0001-p.md");

    // Two workstream folders, one patch, and 2 + 3 contracts, all from 001-a.
    const CommandOutput expected{"Repository validation passed.", "Workstreams checked: 2",
                                 "Patches checked: 1", "Contracts checked: 5"};
    EXPECT_EQ(run().value(), expected);
    EXPECT_EQ(run(std::nullopt, "workflow/workstreams/001-a/contracts").value(),
              expected); // from a subfolder
    // "001" resolves to 001-a by its numeric prefix. The single-workstream output still counts all
    // five of its contracts.
    EXPECT_EQ(run("001").value(),
              (CommandOutput{"Validated workstream: 001-a", "Status metadata: OK", "Contracts checked: 5"}));
    // "0001" finds the patch by its id, and the reported name drops the .md extension.
    EXPECT_EQ(run("0001").value(), (CommandOutput{"Validated patch: 0001-p", "Status metadata: OK"}));
}

TEST_F(Validate, FirstFailureInOrder)
{
    const fs::path a = workstream("001-a");
    // The empty schemas folder fails before the malformed patch is reached, so workstreams are
    // checked before patches.
    fs::create_directories(a / "contracts/schemas");
    patch("0001-p.md", "no frontmatter\n");
    // An empty schemas folder is named by its root-relative path.
    EXPECT_EQ(message(), "No JSON Schema files found for `workflow/workstreams/001-a/contracts/schemas`.");
    fs::remove(a / "contracts/schemas");

    fs::create_directories(repo.path() / "workflow/workstreams/002-b"); // no STATUS.md
    // A missing STATUS.md is named by its absolute path, unlike the root-relative contract path
    // above.
    EXPECT_EQ(message(), "Failed to read " + (repo.path() / "workflow/workstreams/002-b/STATUS.md").string());
    fs::remove_all(repo.path() / "workflow/workstreams/002-b");

    EXPECT_EQ(message(), "Status file must start with frontmatter"); // now the patch fails
    patch("0001-p.md");
    patch("notes.txt", "a note\n"); // every file in workflow/patches is a patch
    // notes.txt has no frontmatter, so it now fails in place of the repaired patch.
    EXPECT_EQ(message(), "Status file must start with frontmatter");
    fs::remove(repo.path() / "workflow/patches/notes.txt");
    // Only the valid patch is left, so every check passes.
    EXPECT_EQ(message(), "succeeded");
}

// From the root, the contracts are read through the open workstreams folder; from a subfolder, through the
// contract checks' lookup of each path, which names them from `/`. Both find the same first fault.
TEST_F(Validate, ContractFaultsReadTheSameFromTheRootAndFromASubfolder)
{
    // Each case fills a fresh 001-a contracts folder. The cases cover YAML syntax, missing
    // AsyncAPI members, unreadable bytes, the byte order of schemas, duplicate JSON keys, and a
    // schemas folder with no .json regular file.
    const struct {
        std::vector<std::pair<std::string, std::string>> files; // path in the contracts folder, text
        std::string before, file, after; // the message: `file` in the contracts folder named between
        bool names_target = false;       // by the root-relative path it was looked for by, from anywhere
    } cases[] = {
        {{{"openapi.yaml", "openapi: [\n"}}, "Invalid YAML in ", "openapi.yaml", ""},
        {{{"openapi.yaml", std::string(k_openapi)},
          {"asyncapi.yaml", "asyncapi: 3.0.0\ninfo: {title: T, version: v}\n"}},
         "AsyncAPI document ",
         "asyncapi.yaml",
         " must include at least one of `channels` or `operations`."},
        {{{"asyncapi.yaml", "asyncapi: 3.0.0\xff\n"}}, "Failed to read ", "asyncapi.yaml", ""},
        // The first file in byte order fails first, whatever order the folder lists them in.
        {{{"schemas/b.json", "{"}, {"schemas/a.json", "{\"title\": 1}"}, {"schemas/c.json", "[]"}},
         "`title` must be a string in ",
         "schemas/a.json",
         "."},
        {{{"schemas/a.json", "true"}, {"schemas/b.json", "{\"a\": 1, \"a\": 2}"}},
         "Invalid JSON in ",
         "schemas/b.json",
         ""},
        {{{"schemas/a.json", "\xff"}}, "Failed to read ", "schemas/a.json", ""},
        {{{"schemas/notes.txt", "{}"}, {"schemas/folder.json/x.json", "{}"}},
         "No JSON Schema files found for `",
         "schemas",
         "`.",
         true},
    };
    // From the root, each message names the file by this root-relative prefix.
    const std::string contracts = "workflow/workstreams/001-a/contracts/";
    for (const auto &c : cases) {
        // The folder is rebuilt for each case and removed at its end, so no case sees another's
        // files.
        const fs::path a = workstream("001-a");
        for (const auto &[file, text] : c.files) {
            test::write(a / "contracts", file, text);
        }
        const auto from_root = run();
        // Running from workflow takes the lookup route described above.
        const auto from_subfolder = run(std::nullopt, "workflow");
        ASSERT_FALSE(from_root) << c.file;
        ASSERT_FALSE(from_subfolder) << c.file;
        EXPECT_EQ(from_root.error().message(), c.before + contracts + c.file + c.after);
        // Only the empty-schemas case keeps the root-relative name from a subfolder. The others
        // name the file as the repository path, then the contracts folder, then the file.
        const std::string named = c.names_target ? contracts : (repo.path() / contracts).string();
        EXPECT_EQ(from_subfolder.error().message(), c.before + named + c.file + c.after);
        fs::remove_all(a);
    }
}

TEST_F(Validate, TargetsWorkstreamFirstThenPatch)
{
    // "003" matches two workstreams. The patch 0003-p has the id 0003, so "003" names no patch.
    workstream("003-a");
    workstream("003-b");
    patch("0003-p.md");
    patch("007-fix.md");
    workstream("007-ws");
    const std::string not_found =
        "Tracked item not found: 003. Use a workstream id/name or patch id/name from "
        "workflow/workstreams or workflow/patches.";
    EXPECT_EQ(message("003"), not_found); // ambiguous among workstreams, no such patch
    // "007" names both workstream 007-ws and patch 007-fix.md, and the workstream is chosen first.
    EXPECT_EQ(run("007").value(),
              (CommandOutput{"Validated workstream: 007-ws", "Status metadata: OK", "Contracts checked: 0"}));
    // A patch can also be named by its full file name, extension included.
    EXPECT_EQ(run("0003-p.md").value(), (CommandOutput{"Validated patch: 0003-p", "Status metadata: OK"}));
    // Unmatched text gives the same hint, echoing the target verbatim.
    EXPECT_EQ(message("nothing"),
              "Tracked item not found: nothing. Use a workstream id/name or patch id/name from "
              "workflow/workstreams or workflow/patches.");
}

// The folder name has a byte that is not valid UTF-8, yet both of its contracts are still found.
// Index 3 is the contract-count line.
TEST_F(Validate, ContractsOfAFolderWhoseNameIsNotUtf8)
{
    const fs::path odd = workstream("004-\xff");
    test::write(odd, "contracts/openapi.yaml", k_openapi);
    test::write(odd, "contracts/schemas/a.json", "{}");
    EXPECT_EQ(run().value()[3], "Contracts checked: 2");
}

} // namespace
} // namespace vrw::commands

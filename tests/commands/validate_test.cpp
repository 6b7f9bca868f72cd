#include "commands/validate.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vrw {
namespace {

constexpr std::string_view k_status = "---\nstatus: open\nsummary: S\nupdated: 2024-01-01\n---\n\n# Body\n";
constexpr std::string_view k_openapi = "openapi: 3.1.0\ninfo: {title: T, version: v}\npaths: {}\n";
constexpr std::string_view k_asyncapi = "asyncapi: 3.0.0\ninfo: {title: T, version: v}\nchannels: {}\n";

class Validate : public ::testing::Test {
  protected:
    Validate() { repo.init(); }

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

    Result<CommandOutput> run(std::optional<std::string> target = std::nullopt,
                              const fs::path &sub = {}) const
    {
        return validate_command(repo.path(), sub.empty() ? repo.path() : repo.path() / sub,
                                ValidateArgs{std::move(target)});
    }
    std::string message(std::optional<std::string> target = std::nullopt) const
    {
        const auto result = run(std::move(target));
        return result ? "succeeded" : result.error().message();
    }

    test::TempRepo repo;
};

TEST_F(Validate, EmptyRepositoryPasses)
{
    EXPECT_EQ(run().value(), (CommandOutput{"Repository validation passed.", "Workstreams checked: 0",
                                            "Patches checked: 0", "Contracts checked: 0"}));
}

TEST_F(Validate, CountsEveryContractFile)
{
    const fs::path a = workstream("001-a");
    test::write(a, "contracts/openapi.yaml", k_openapi);
    test::write(a, "contracts/asyncapi.yaml", k_asyncapi);
    for (const char *name : {"x.json", "y.json", "z.json"}) {
        test::write(a, fs::path("contracts/schemas") / name, "{}");
    }
    const fs::path b = workstream("002-b");
    fs::create_directories(b / "contracts/openapi.yaml"); // the wrong kind of entry is skipped
    ASSERT_EQ(::mkfifo((b / "contracts/asyncapi.yaml").c_str(), 0644), 0); // and not opened: no blocking
    test::write(b, "contracts/schemas", "not a folder");
    patch("0001-p.md");

    const CommandOutput expected{"Repository validation passed.", "Workstreams checked: 2",
                                 "Patches checked: 1", "Contracts checked: 5"};
    EXPECT_EQ(run().value(), expected);
    EXPECT_EQ(run(std::nullopt, "workflow/workstreams/001-a/contracts").value(),
              expected); // from a subfolder
    EXPECT_EQ(run("001").value(),
              (CommandOutput{"Validated workstream: 001-a", "Status metadata: OK", "Contracts checked: 5"}));
    EXPECT_EQ(run("0001").value(), (CommandOutput{"Validated patch: 0001-p", "Status metadata: OK"}));
}

TEST_F(Validate, FirstFailureInOrder)
{
    const fs::path a = workstream("001-a");
    fs::create_directories(a / "contracts/schemas");
    patch("0001-p.md", "no frontmatter\n");
    // An empty schemas folder is named by its root-relative path.
    EXPECT_EQ(message(), "No JSON Schema files found for `workflow/workstreams/001-a/contracts/schemas`.");
    fs::remove(a / "contracts/schemas");

    fs::create_directories(repo.path() / "workflow/workstreams/002-b"); // no STATUS.md
    EXPECT_EQ(message(), "Failed to read " + (repo.path() / "workflow/workstreams/002-b/STATUS.md").string());
    fs::remove_all(repo.path() / "workflow/workstreams/002-b");

    EXPECT_EQ(message(), "Status file must start with frontmatter"); // now the patch fails
    patch("0001-p.md");
    patch("notes.txt", "a note\n"); // every file in workflow/patches is a patch
    EXPECT_EQ(message(), "Status file must start with frontmatter");
    fs::remove(repo.path() / "workflow/patches/notes.txt");
    EXPECT_EQ(message(), "succeeded");
}

TEST_F(Validate, TargetsWorkstreamFirstThenPatch)
{
    workstream("003-a");
    workstream("003-b");
    patch("0003-p.md");
    patch("007-fix.md");
    workstream("007-ws");
    const std::string not_found =
        "Tracked item not found: 003. Use a workstream id/name or patch id/name from "
        "workflow/workstreams or workflow/patches.";
    EXPECT_EQ(message("003"), not_found); // ambiguous among workstreams, no such patch
    EXPECT_EQ(run("007").value(),
              (CommandOutput{"Validated workstream: 007-ws", "Status metadata: OK", "Contracts checked: 0"}));
    EXPECT_EQ(run("0003-p.md").value(), (CommandOutput{"Validated patch: 0003-p", "Status metadata: OK"}));
    EXPECT_EQ(message("nothing"),
              "Tracked item not found: nothing. Use a workstream id/name or patch id/name from "
              "workflow/workstreams or workflow/patches.");
}

TEST_F(Validate, ContractsOfAFolderWhoseNameIsNotUtf8)
{
    const fs::path odd = workstream("004-\xff");
    test::write(odd, "contracts/openapi.yaml", k_openapi);
    test::write(odd, "contracts/schemas/a.json", "{}");
    EXPECT_EQ(run().value()[3], "Contracts checked: 2");
}

} // namespace
} // namespace vrw

/*
 * Tests validate_yaml_contract for OpenAPI and AsyncAPI documents. The fixture writes the text to
 * doc.yaml at the root and validates it from a working directory named elsewhere, so the target is
 * found only below the root. check() asserts that a pass returns exactly doc.yaml. For a failure
 * it swaps the absolute file path in the message for {p}, so expectations do not depend on the
 * temporary location. TargetResolution separately covers targets given as workstream references
 * and the errors they produce.
 */
#include "contracts/yaml_contract.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::contracts {
namespace {

class YamlContracts : public ::testing::Test {
  protected:
    YamlContracts()
    {
        repo.init();
        // A STATUS.md is enough for workstream 003-payments to be found by reference.
        test::write(repo.path(), "workflow/workstreams/003-payments/STATUS.md", "");
    }

    // The outcome of validating `text` written to doc.yaml at the root: "ok" or the failure's message, with
    // the file's full path shown as {p}.
    std::string openapi(std::string_view text) const { return check(text, ContractKind::openapi); }
    std::string asyncapi(std::string_view text) const { return check(text, ContractKind::asyncapi); }

    test::TempRepo repo;

  private:
    std::string check(std::string_view text, ContractKind kind) const
    {
        test::write(repo.path(), "doc.yaml", text);
        const auto result = validate_yaml_contract(repo.path(), repo.path() / "elsewhere", kind, "doc.yaml");
        if (result) {
            // A pass must also report exactly the one file it validated, relative to the root.
            EXPECT_EQ(*result, std::vector<fs::path>{"doc.yaml"});
            return "ok";
        }
        std::string message = result.error().message();
        const std::string full = (repo.path() / "doc.yaml").string();
        // Only the first occurrence is replaced; each expected message below contains the path at
        // most once.
        if (const auto at = message.find(full); at != std::string::npos) {
            message.replace(at, full.size(), "{p}");
        }
        return message;
    }
};

// The version is quoted so it loads as a string. The same value unquoted fails the string check,
// as one case below shows.
constexpr std::string_view k_info = "info:\n  title: T\n  version: \"1.0\"\n";

TEST_F(YamlContracts, OpenApiMembersThenVersion)
{
    const std::string info(k_info);
    struct Case {
        std::string text;
        const char *outcome;
    };
    // Required values must be YAML strings: 3.1, true and an empty value fail, while quoted "3.1"
    // passes, and tags are ignored. Members are checked before the 3.x version, so "2.0" without
    // paths reports paths. A sequence, a comment-only text and an empty text are not mappings, and
    // duplicate keys are invalid YAML.
    const Case cases[] = {
        {"openapi: 3.1.1\n" + info + "paths: {}\n", "ok"},
        {"openapi: \"3.1\"\n" + info + "paths: {}\n", "ok"},
        {"openapi: '30'\n" + info + "paths:\n  /a: {}\n", "ok"},
        {"openapi: !custom 3.0.0\ninfo: !x\n  title: ''\n  version: v\npaths: !y {}\n", "ok"},
        {"openapi: 3.1\n" + info + "paths: {}\n", "Missing required string field `openapi` in {p}"},
        {"openapi: true\n" + info + "paths: {}\n", "Missing required string field `openapi` in {p}"},
        {"openapi:\n" + info + "paths: {}\n", "Missing required string field `openapi` in {p}"},
        {"openapi: 3.1.0\ninfo:\n  title: T\n  version: 1.0\npaths: {}\n",
         "Missing required string field `version` in {p}"},
        {"openapi: 3.1.0\ninfo: []\npaths: {}\n", "Missing required mapping field `info` in {p}"},
        {"openapi: 3.1.0\ninfo:\n  version: v\npaths: {}\n", "Missing required string field `title` in {p}"},
        {"openapi: \"2.0\"\n" + info + "paths: {}\n",
         "Expected an OpenAPI 3.x document in {p}, found `2.0`."},
        {"openapi: \"\"\n" + info + "paths: {}\n", "Expected an OpenAPI 3.x document in {p}, found ``."},
        {"openapi: \"2.0\"\n" + info, "Missing required mapping field `paths` in {p}"},
        {"openapi: \"3.0\"\n" + info + "paths: []\n", "Missing required mapping field `paths` in {p}"},
        {"- openapi: 3.1.1\n", "Expected a YAML mapping at the top level in {p}"},
        {"# only a comment\n", "Expected a YAML mapping at the top level in {p}"},
        {"", "Expected a YAML mapping at the top level in {p}"},
        {"openapi: [\n", "Invalid YAML in {p}"},
        {"openapi: 3.1.1\nopenapi: 3.1.1\n", "Invalid YAML in {p}"},
        {"openapi: \"\xff\"\n", "Failed to read {p}"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(openapi(c.text), c.outcome) << c.text;
    }
}

TEST_F(YamlContracts, AsyncApiChannelsOrOperations)
{
    const std::string info(k_info);
    struct Case {
        std::string text;
        const char *outcome;
    };
    // At least one of channels or operations must be a mapping; channels: [] alone fails. That
    // check comes before the version check, so 1.2.0 without either reports the missing members.
    // An unquoted 2.6 is not a string.
    const Case cases[] = {
        {"asyncapi: 2.6.0\n" + info + "operations: {}\n", "ok"},
        {"asyncapi: 3.0.0\n" + info + "channels: {}\n", "ok"},
        {"asyncapi: 3.0.0\n" + info + "channels: []\noperations: !t {}\n", "ok"},
        {"asyncapi: 2.6.0\n" + info + "channels: []\n",
         "AsyncAPI document {p} must include at least one of `channels` or `operations`."},
        {"asyncapi: 2.6.0\n" + info + "paths: {}\n",
         "AsyncAPI document {p} must include at least one of `channels` or `operations`."},
        {"asyncapi: 1.2.0\n" + info + "channels: {}\n",
         "Expected an AsyncAPI 2.x or 3.x document in {p}, found `1.2.0`."},
        {"asyncapi: 1.2.0\n" + info,
         "AsyncAPI document {p} must include at least one of `channels` or `operations`."},
        {"asyncapi: 2.6\n" + info + "channels: {}\n", "Missing required string field `asyncapi` in {p}"},
        {"openapi: 3.1.1\n" + info + "paths: {}\n", "Missing required string field `asyncapi` in {p}"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(asyncapi(c.text), c.outcome) << c.text;
    }
}

TEST_F(YamlContracts, TargetResolution)
{
    const fs::path root = repo.path();
    const fs::path contracts = root / "workflow/workstreams/003-payments/contracts";
    const auto message = [&](std::string_view target, const fs::path &cwd) {
        const auto result = validate_yaml_contract(root, cwd, ContractKind::openapi, target);
        return result ? "ok" : result.error().message();
    };
    // A known workstream without the contract file suggests the init command, echoing the target
    // as typed.
    EXPECT_EQ(message("003", root),
              "OpenAPI contract not found for workstream `003`. Run `vrw openapi init 003` "
              "first.");
    EXPECT_EQ(
        validate_yaml_contract(root, root, ContractKind::asyncapi, "003-payments").error().message(),
        "AsyncAPI contract not found for workstream `003-payments`. Run `vrw asyncapi init 003-payments` "
        "first.");
    fs::create_directories(contracts / "openapi.yaml"); // a folder is no contract file
    EXPECT_EQ(message("003", root),
              "OpenAPI contract not found for workstream `003`. Run `vrw openapi init 003` "
              "first.");
    // A typed path to a folder is found from the cwd and fails as unreadable, named as typed.
    EXPECT_EQ(message("003-payments/contracts/openapi.yaml", root / "workflow/workstreams"),
              "Failed to read 003-payments/contracts/openapi.yaml");
    EXPECT_EQ(message("", root), "Failed to read " + (root / "").string()); // the root folder itself
    // An unknown workstream id fails with a hint instead.
    EXPECT_EQ(message("004", root),
              "Workstream not found: 004. Use the numeric id or full name from workflow/workstreams/.");

    fs::remove(contracts / "openapi.yaml");
    test::write(contracts, "openapi.yaml", "openapi: 3.0.3\ninfo: {title: T, version: v}\npaths: {}\n");
    // From the workflow folder, the workstream's contract is returned relative to the root.
    EXPECT_EQ(validate_yaml_contract(root, root / "workflow", ContractKind::openapi, "003").value(),
              std::vector<fs::path>{"workflow/workstreams/003-payments/contracts/openapi.yaml"});
    // An existing path wins over the workstream id of the same text.
    test::write(root, "003", "openapi: \"2\"\ninfo: {title: T, version: v}\npaths: {}\n");
    // From the root, the file is found from the cwd and named as typed. From workflow it is found
    // only below the root and named by its absolute path.
    EXPECT_EQ(message("003", root), "Expected an OpenAPI 3.x document in 003, found `2`.");
    EXPECT_EQ(message("003", root / "workflow"),
              "Expected an OpenAPI 3.x document in " + (root / "003").string() + ", found `2`.");
}

} // namespace
} // namespace vrw::contracts

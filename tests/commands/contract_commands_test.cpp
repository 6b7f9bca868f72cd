/*
 * Runs the OpenAPI, AsyncAPI and JSON Schema commands against a temporary initialised repository
 * that holds one workstream, 003-payment-api. Each test calls the command functions with a
 * `CommandPlace` built from the repository root, and where it matters a working directory inside
 * it. It then compares the returned lines, or the error message, and the files on disk. The tests
 * cover scaffolding, the refusal to overwrite an edited file, and validation by workstream id and
 * by typed path. They also cover slugs and escaping in generated files, and the errors
 * `dispatch_command` reports before any command runs.
 */
#include "commands/contract.hpp"
#include "commands/schema.hpp"
#include "dispatch.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::commands {
namespace {

class ContractCommands : public ::testing::Test {
  protected:
    // The empty STATUS.md makes the workstream folder exist; the contracts folder is left for the
    // commands to create.
    ContractCommands()
    {
        repo.init();
        test::write(repo.path(), "workflow/workstreams/003-payment-api/STATUS.md", "");
    }

    // Turns a result into comparable text: the error message, or "succeeded", so an unexpected
    // success shows as a mismatch instead of reaching `error()` on a success.
    static std::string message(const Result<CommandOutput> &result)
    {
        return result ? "succeeded" : result.error().message();
    }

    const fs::path &root() const { return repo.path(); }

    test::TempRepo repo;
};

TEST_F(ContractCommands, YamlContractInitKeepsAnExistingFileThenValidates)
{
    // Both YAML contract kinds share one flow. Each entry wraps its command in a captureless
    // lambda so both fit the same function pointer type, next to the words expected in the output
    // and the exact scaffold.
    const struct {
        Result<CommandOutput> (*run)(const CommandPlace &, ContractCommand);
        std::string word, command, file, scaffolded;
    } kinds[] = {
        {[](const CommandPlace &place, ContractCommand command) { return run_openapi(place, {command}); },
         "OpenAPI", "openapi", "openapi.yaml",
         "openapi: 3.1.1\ninfo:\n  title: \"Payment Api API\"\n  version: 0.1.0\npaths: {}\n"},
        {[](const CommandPlace &place, ContractCommand command) { return run_asyncapi(place, {command}); },
         "AsyncAPI", "asyncapi", "asyncapi.yaml",
         "asyncapi: 3.0.0\ninfo:\n  title: \"Payment Api Events\"\n  version: 0.1.0\nchannels: {}\n"
         "operations: {}\n"},
    };
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.command);
        const std::string file = "workflow/workstreams/003-payment-api/contracts/" + kind.file;
        const auto created = kind.run(test::place(root()), ContractInitArgs{"003"});
        ASSERT_TRUE(created) << message(created);
        EXPECT_EQ(*created, (CommandOutput{"Created " + kind.word + " contract: " + file,
                                           "Next step: edit the contract and run `vrw " + kind.command +
                                               " validate <workstream-or-path>`."}));
        EXPECT_EQ(test::read(root(), file), kind.scaffolded);

        test::write(root(), file, kind.scaffolded + "# edited\n");
        // The numeric id and the full folder name resolve to the same workstream, and neither
        // attempt may change the edited file.
        for (const char *workstream : {"003", "003-payment-api"}) {
            EXPECT_EQ(message(kind.run(test::place(root()), ContractInitArgs{workstream})),
                      "Contract already exists: " + (root() / file).string());
        }
        EXPECT_EQ(test::read(root(), file), kind.scaffolded + "# edited\n");

        // Validating from inside workflow/ still reports the file relative to the repository root.
        const auto by_workstream =
            kind.run(test::place(root(), root() / "workflow"), ContractValidateArgs{"003"});
        ASSERT_TRUE(by_workstream) << message(by_workstream);
        EXPECT_EQ(*by_workstream, CommandOutput{"Validated " + kind.word + " contract: " + file});
        // A path typed relative to the working directory is shown as typed.
        const std::string typed = "003-payment-api/contracts/" + kind.file;
        const auto by_path =
            kind.run(test::place(root(), root() / "workflow/workstreams"), ContractValidateArgs{typed});
        ASSERT_TRUE(by_path) << message(by_path);
        EXPECT_EQ(*by_path, CommandOutput{"Validated " + kind.word + " contract: " + typed});
    }
}

TEST_F(ContractCommands, SchemaNewAndValidate)
{
    // The name "Order line" becomes the slug order-line in the file name and the title "Order
    // Line".
    const auto created = run_schema(test::place(root()), {SchemaNewArgs{"003", "Order line"}});
    ASSERT_TRUE(created) << message(created);
    const std::string order_line =
        "workflow/workstreams/003-payment-api/contracts/schemas/order-line.schema.json";
    EXPECT_EQ(*created, (CommandOutput{"Created JSON Schema: " + order_line,
                                       "Next step: edit the schema and run `vrw schema validate "
                                       "<workstream-or-path>`."}));
    EXPECT_EQ(test::read(root(), order_line),
              "{\n"
              "  \"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n"
              "  \"$id\": \"https://example.com/schemas/payment-api/order-line.schema.json\",\n"
              "  \"title\": \"Order Line\",\n"
              "  \"type\": \"object\",\n"
              "  \"properties\": {},\n"
              "  \"additionalProperties\": false\n"
              "}\n");
    ASSERT_TRUE(run_schema(test::place(root()), {SchemaNewArgs{"003", "Address"}}));

    // Validating a workstream lists every schema in its folder under a count line: address before
    // order-line.
    const auto all = run_schema(test::place(root()), {ContractValidateArgs{"003"}});
    ASSERT_TRUE(all) << message(all);
    const std::string folder = "workflow/workstreams/003-payment-api/contracts/schemas/";
    EXPECT_EQ(*all, (CommandOutput{"Validated 2 JSON Schema file(s).", "- " + folder + "address.schema.json",
                                   "- " + order_line}));

    const auto one = run_schema(test::place(root()), {ContractValidateArgs{order_line}});
    ASSERT_TRUE(one) << message(one);
    EXPECT_EQ(*one, (CommandOutput{"Validated 1 JSON Schema file(s).", "- " + order_line}));
}

TEST_F(ContractCommands, SchemaNameCheckedAfterTheWorkstream)
{
    // An unusable name is rejected before any folder is made.
    EXPECT_EQ(message(run_schema(test::place(root()), {SchemaNewArgs{"003", "?!"}})),
              "Schema name must contain at least one letter or digit.");
    EXPECT_FALSE(fs::exists(root() / "workflow/workstreams/003-payment-api/contracts"));
    // With the unknown workstream 004 the workstream error is reported instead of the name error,
    // so the workstream is resolved first.
    EXPECT_EQ(message(run_schema(test::place(root()), {SchemaNewArgs{"004", "?!"}})),
              "Workstream not found: 004. Use the numeric id or full name from workflow/workstreams/.");
}

TEST_F(ContractCommands, ScaffoldedTextsStayValidWhateverTheNames)
{
    // Quotes and backslashes in a name must not break the document that the name is written into.
    const auto created = run_schema(test::place(root()), {SchemaNewArgs{"003", "say \"hi\" \\o/"}});
    ASSERT_TRUE(created) << message(created);
    // The slug keeps letters and digits joined by single dashes ("say-hi-o"), while the title
    // keeps the punctuation with JSON escapes for the quotes and the backslash.
    EXPECT_NE(
        test::read(root(), "workflow/workstreams/003-payment-api/contracts/schemas/say-hi-o.schema.json")
            .find("  \"title\": \"Say \\\"hi\\\" \\\\o/\",\n"),
        std::string::npos);
    // The escaped document still validates.
    EXPECT_TRUE(run_schema(test::place(root()), {ContractValidateArgs{"003"}}));

    // A folder name holding a quote and a backslash ends up in the YAML title, which must escape
    // both ("A\"b\\c API") and still validate.
    fs::create_directories(root() / "workflow/workstreams/005-a\"b\\c");
    ASSERT_TRUE(run_openapi(test::place(root()), {ContractInitArgs{"005"}}));
    EXPECT_EQ(test::read(root(), "workflow/workstreams/005-a\"b\\c/contracts/openapi.yaml"),
              "openapi: 3.1.1\ninfo:\n  title: \"A\\\"b\\\\c API\"\n  version: 0.1.0\npaths: {}\n");
    EXPECT_TRUE(run_openapi(test::place(root()), {ContractValidateArgs{"005"}}));

    fs::create_directories(root() / "workflow/workstreams/plain"); // no '-': the slug is "workstream"
    // The fallback slug is title-cased into "Workstream Events".
    ASSERT_TRUE(run_asyncapi(test::place(root()), {ContractInitArgs{"plain"}}));
    EXPECT_NE(test::read(root(), "workflow/workstreams/plain/contracts/asyncapi.yaml")
                  .find("\"Workstream Events\""),
              std::string::npos);
}

// Root checks come before the command runs: a directory outside any repository gives the root
// error. A fresh repository without the workflow set up gives the init error, which names the
// program as it was passed in.
TEST_F(ContractCommands, RootAndInitialisationComeFirst)
{
    test::TempDir outside;
    EXPECT_EQ(
        message(dispatch_command(OpenApiArgs{ContractValidateArgs{"003"}}, "vrw", outside.path())),
        "Repository root not found from the current working directory. Run this command from inside a git "
        "repository or worktree.");
    test::TempRepo bare;
    EXPECT_EQ(
        message(dispatch_command(SchemaArgs{ContractValidateArgs{"003"}}, "varnel-workflow", bare.path())),
        "Repository is not initialized for Varnel Workflow. Run `varnel-workflow init` first.");
}

} // namespace
} // namespace vrw::commands

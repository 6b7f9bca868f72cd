#include "commands/contract.hpp"
#include "commands/schema.hpp"
#include "dispatch.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw {
namespace {

class ContractCommands : public ::testing::Test {
  protected:
    ContractCommands()
    {
        repo.init();
        test::write(repo.path(), "workflow/workstreams/003-payment-api/STATUS.md", "");
    }

    static std::string message(const Result<CommandOutput> &result)
    {
        return result ? "succeeded" : result.error().message();
    }

    const fs::path &root() const { return repo.path(); }

    test::TempRepo repo;
};

TEST_F(ContractCommands, OpenApiInitThenValidate)
{
    const auto created = run_openapi(test::place(root()), {ContractInitArgs{"003"}});
    ASSERT_TRUE(created) << message(created);
    EXPECT_EQ(*created,
              (CommandOutput{
                  "Created OpenAPI contract: workflow/workstreams/003-payment-api/contracts/openapi.yaml",
                  "Next step: edit the contract and run `vrw openapi validate <workstream-or-path>`."}));
    EXPECT_EQ(test::read(root(), "workflow/workstreams/003-payment-api/contracts/openapi.yaml"),
              "openapi: 3.1.1\ninfo:\n  title: \"Payment Api API\"\n  version: 0.1.0\npaths: {}\n");

    const auto validated =
        run_openapi(test::place(root(), root() / "workflow"), {ContractValidateArgs{"003"}});
    ASSERT_TRUE(validated) << message(validated);
    EXPECT_EQ(*validated,
              CommandOutput{
                  "Validated OpenAPI contract: workflow/workstreams/003-payment-api/contracts/openapi.yaml"});

    const auto again = run_openapi(test::place(root()), {ContractInitArgs{"003-payment-api"}});
    EXPECT_EQ(message(again),
              "Contract already exists: " +
                  (root() / "workflow/workstreams/003-payment-api/contracts/openapi.yaml").string());
}

TEST_F(ContractCommands, AsyncApiInitTwiceKeepsTheFirstFile)
{
    const auto created = run_asyncapi(test::place(root()), {ContractInitArgs{"003"}});
    ASSERT_TRUE(created) << message(created);
    EXPECT_EQ(*created,
              (CommandOutput{
                  "Created AsyncAPI contract: workflow/workstreams/003-payment-api/contracts/asyncapi.yaml",
                  "Next step: edit the contract and run `vrw asyncapi validate <workstream-or-path>`."}));
    const fs::path file = "workflow/workstreams/003-payment-api/contracts/asyncapi.yaml";
    test::write(root(), file, test::read(root(), file) + "# edited\n");
    const std::string edited = test::read(root(), file);

    EXPECT_EQ(message(run_asyncapi(test::place(root()), {ContractInitArgs{"003"}})),
              "Contract already exists: " + (root() / file).string());
    EXPECT_EQ(test::read(root(), file), edited);

    // A path typed relative to the working directory is shown as typed.
    const auto validated = run_asyncapi(test::place(root(), root() / "workflow/workstreams"),
                                        {ContractValidateArgs{"003-payment-api/contracts/asyncapi.yaml"}});
    ASSERT_TRUE(validated) << message(validated);
    EXPECT_EQ(*validated,
              CommandOutput{"Validated AsyncAPI contract: 003-payment-api/contracts/asyncapi.yaml"});
}

TEST_F(ContractCommands, SchemaNewAndValidate)
{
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
    EXPECT_EQ(message(run_schema(test::place(root()), {SchemaNewArgs{"003", "?!"}})),
              "Schema name must contain at least one letter or digit.");
    EXPECT_FALSE(fs::exists(root() / "workflow/workstreams/003-payment-api/contracts"));
    EXPECT_EQ(message(run_schema(test::place(root()), {SchemaNewArgs{"004", "?!"}})),
              "Workstream not found: 004. Use the numeric id or full name from workflow/workstreams/.");
}

TEST_F(ContractCommands, ScaffoldedTextsStayValidWhateverTheNames)
{
    // Quotes and backslashes in a name must not break the document that the name is written into.
    const auto created = run_schema(test::place(root()), {SchemaNewArgs{"003", "say \"hi\" \\o/"}});
    ASSERT_TRUE(created) << message(created);
    EXPECT_NE(
        test::read(root(), "workflow/workstreams/003-payment-api/contracts/schemas/say-hi-o.schema.json")
            .find("  \"title\": \"Say \\\"hi\\\" \\\\o/\",\n"),
        std::string::npos);
    EXPECT_TRUE(run_schema(test::place(root()), {ContractValidateArgs{"003"}}));

    fs::create_directories(root() / "workflow/workstreams/005-a\"b\\c");
    ASSERT_TRUE(run_openapi(test::place(root()), {ContractInitArgs{"005"}}));
    EXPECT_EQ(test::read(root(), "workflow/workstreams/005-a\"b\\c/contracts/openapi.yaml"),
              "openapi: 3.1.1\ninfo:\n  title: \"A\\\"b\\\\c API\"\n  version: 0.1.0\npaths: {}\n");
    EXPECT_TRUE(run_openapi(test::place(root()), {ContractValidateArgs{"005"}}));

    fs::create_directories(root() / "workflow/workstreams/plain"); // no '-': the slug is "workstream"
    ASSERT_TRUE(run_asyncapi(test::place(root()), {ContractInitArgs{"plain"}}));
    EXPECT_NE(test::read(root(), "workflow/workstreams/plain/contracts/asyncapi.yaml")
                  .find("\"Workstream Events\""),
              std::string::npos);
}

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
} // namespace vrw

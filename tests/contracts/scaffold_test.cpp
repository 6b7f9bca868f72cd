/*
 * Tests contract scaffolding. It pins the bundled contract templates' exact shape, checks that a
 * template is written to a new file with its placeholders replaced pair by pair and its folders
 * created, and checks the refusals when something already occupies the target or its folder cannot
 * be made. It also covers how a workstream folder's last path component becomes a slug.
 */
#include "contracts/scaffold.hpp"
#include "model/templates.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

#include <algorithm>

namespace vrw::contracts {
namespace {

TEST(ContractTemplates, ShapesAndSizes)
{
    // Counts newline bytes, so a text of N lines each ending in a newline gives N.
    const auto lines = [](std::string_view text) { return std::count(text.begin(), text.end(), '\n'); };
    const std::string_view openapi = model::templates::get("contracts/openapi.yaml");
    const std::string_view asyncapi = model::templates::get("contracts/asyncapi.yaml");
    const std::string_view schema = model::templates::get("contracts/json-schema.json");
    // Line counts and byte sizes pin each template, so any edit to a template must update these
    // numbers.
    EXPECT_EQ(lines(openapi), 5);
    EXPECT_EQ(openapi.size(), 84u);
    EXPECT_EQ(lines(asyncapi), 6);
    EXPECT_EQ(asyncapi.size(), 106u);
    EXPECT_EQ(lines(schema), 8);
    EXPECT_TRUE(openapi.ends_with("\n") && asyncapi.ends_with("\n") && schema.ends_with("\n"));
    EXPECT_NE(schema.find("  \"$schema\": \"https://json-schema.org/draft/2020-12/schema\",\n"),
              std::string_view::npos);
    // The schema template's id ends in both slug placeholders, which are replaced when a schema is
    // written.
    EXPECT_NE(schema.find("/schemas/{{WORKSTREAM_SLUG}}/{{SCHEMA_SLUG}}.schema.json\",\n"),
              std::string_view::npos);
    EXPECT_TRUE(schema.ends_with("  \"additionalProperties\": false\n}\n"));
}

TEST(WriteContractFromTemplate, ReplacesPairsInOrderAndCreatesFolders)
{
    test::TempRepo repo;
    const fs::path file = repo.path() / "w/contracts/deep/x.txt";
    const auto written = write_contract_from_template(
        repo.path(), file, "{{A}}-{{B}}-{{A}}{{A}}",
        {{"{{A}}", "{{A}}{{B}}"}, {"{{B}}", "b"}}); // A's own value is not searched again; B sees it
    ASSERT_TRUE(written);
    // The result is the written file relative to the root, and the deep folders did not exist
    // beforehand.
    EXPECT_EQ(*written, fs::path("w/contracts/deep/x.txt"));
    // The A pass gives {{A}}{{B}}-{{B}}-{{A}}{{B}}{{A}}{{B}} without rescanning its output. The B
    // pass then replaces every {{B}}, giving {{A}}b-b-{{A}}b{{A}}b.
    EXPECT_EQ(test::read(repo.path(), "w/contracts/deep/x.txt"), "{{A}}b-b-{{A}}b{{A}}b");
}

TEST(WriteContractFromTemplate, RefusesAnythingInTheWay)
{
    test::TempRepo repo;
    test::write(repo.path(), "c/existing.yaml", "mine\n");
    fs::create_directories(repo.path() / "c/folder.yaml");
    // A file or a folder at the target both count as an existing contract.
    for (const char *name : {"c/existing.yaml", "c/folder.yaml"}) {
        const auto refused = write_contract_from_template(repo.path(), repo.path() / name, "new", {});
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error().message(), "Contract already exists: " + (repo.path() / name).string());
    }
    // The refused write left the existing file untouched.
    EXPECT_EQ(test::read(repo.path(), "c/existing.yaml"), "mine\n");

    test::write(repo.path(), "blocker", "");
    // A regular file where a parent folder belongs makes folder creation fail, and the error names
    // the file's parent path.
    const auto blocked =
        write_contract_from_template(repo.path(), repo.path() / "blocker/sub/x.json", "", {});
    ASSERT_FALSE(blocked);
    EXPECT_EQ(blocked.error().message(), "Failed to create " + (repo.path() / "blocker/sub").string());

    // A bare file name has no parent folder, which is an error of its own.
    const auto bare = write_contract_from_template(repo.path(), "x.json", "", {});
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().message(), "Missing parent directory for x.json");
}

TEST(WorkstreamSlug, TextAfterTheFirstDash)
{
    // The slug is the text after the first dash of the last component, and a trailing slash is
    // ignored.
    EXPECT_EQ(workstream_slug("/r/workflow/workstreams/003-payment-api"), "payment-api");
    EXPECT_EQ(workstream_slug("/r/workflow/workstreams/003-payment-api/"), "payment-api");
    // A dash with nothing after it gives an empty slug. No dash, a component with a byte that is
    // not valid UTF-8, the root, and an empty path all fall back to "workstream".
    EXPECT_EQ(workstream_slug("/r/workflow/workstreams/003-"), "");
    EXPECT_EQ(workstream_slug("/r/workflow/workstreams/notes"), "workstream");
    EXPECT_EQ(workstream_slug("/r/workflow/workstreams/003-\xff"), "workstream");
    EXPECT_EQ(workstream_slug("/"), "workstream");
    EXPECT_EQ(workstream_slug(""), "workstream");
}

} // namespace
} // namespace vrw::contracts

/*
 * Tests validate_json_schemas, which takes a repository root, a working directory and a target,
 * and on success returns the schema files it checked. The target is either a path or a workstream
 * reference. The fixture creates workstream 003-payments with an empty STATUS.md, and schemas() is
 * that workstream's contracts/schemas folder, which tests fill as needed. outcome() reduces a run
 * to "ok" or the error message, so each case is one string comparison.
 */
#include "contracts/json_schema.hpp"
#include "test_support.hpp"

#include <gtest/gtest.h>

namespace vrw::contracts {
namespace {

class JsonSchemas : public ::testing::Test {
  protected:
    JsonSchemas()
    {
        repo.init();
        // An empty STATUS.md is enough for the workstream to be found by 003 or 003-payments.
        test::write(repo.path(), "workflow/workstreams/003-payments/STATUS.md", "");
    }

    fs::path schemas() const { return repo.path() / "workflow/workstreams/003-payments/contracts/schemas"; }

    // The message of a failed validation of `target`, or "ok".
    std::string outcome(std::string_view target, const fs::path &cwd) const
    {
        const auto result = validate_json_schemas(repo.path(), cwd, target);
        return result ? "ok" : result.error().message();
    }

    test::TempRepo repo;
};

TEST_F(JsonSchemas, TopLevelAndMemberChecks)
{
    struct Case {
        const char *text;
        const char *failure; // followed by " in doc.txt." unless it is "ok" or ends in a space
    };
    // Only `$schema`, `title` and `type` are checked; the items inside a `type` array and
    // `properties` are not. Where several members are bad, `$schema` is reported before `title`,
    // and `title` before `type`. Duplicate keys and trailing content count as invalid JSON.
    const Case cases[] = {
        {"true", "ok"},
        {"false\n", "ok"},
        {"{}", "ok"},
        {R"({"type":["string",5],"properties":7})", "ok"},
        {R"({"$schema":"x","title":"t","type":"object"})", "ok"},
        {"[]", "JSON Schema documents must be a boolean or object at the top level"},
        {"null", "JSON Schema documents must be a boolean or object at the top level"},
        {"\"s\"", "JSON Schema documents must be a boolean or object at the top level"},
        {"1.5", "JSON Schema documents must be a boolean or object at the top level"},
        {R"({"$schema":null})", "`$schema` must be a string"},
        {R"({"title":5,"type":5})", "`title` must be a string"},
        {R"({"$schema":1,"title":5})", "`$schema` must be a string"},
        {R"({"type":null})", "`type` must be a string or array"},
        {R"({"type":{}})", "`type` must be a string or array"},
        {"{", "Invalid JSON in "},
        {"{} {}", "Invalid JSON in "},
        {R"({"title":"a","title":"b"})", "Invalid JSON in "},
        {"\"\xff\"", "Failed to read "},
    };
    for (const Case &c : cases) {
        test::write(repo.path(), "doc.txt", c.text); // a single explicit file counts whatever its name
        std::string expected = c.failure;
        // Parse and read failures end in a space and take only the path. Member failures take " in
        // doc.txt.", for example "`title` must be a string in doc.txt.".
        if (expected.ends_with(" ")) {
            expected += "doc.txt";
        } else if (expected != "ok") {
            expected += " in doc.txt.";
        }
        EXPECT_EQ(outcome("doc.txt", repo.path()), expected) << c.text;
    }
}

TEST_F(JsonSchemas, WorkstreamFilesInByteOrderFirstFailureEnds)
{
    test::write(schemas(), "b.json", "{}");
    test::write(schemas(), "A.json", "true");
    // c.JSON would fail as a top-level array, so the pass below shows it is never read.
    test::write(schemas(), "c.JSON", "[]"); // not a schema file: never examined
    // From the workflow subfolder, target 003 gives root-relative paths. A.json comes first
    // because 'A' (0x41) is below 'b' (0x62).
    const auto passed = validate_json_schemas(repo.path(), repo.path() / "workflow", "003");
    ASSERT_TRUE(passed);
    const fs::path relative = "workflow/workstreams/003-payments/contracts/schemas";
    EXPECT_EQ(*passed, (std::vector<fs::path>{relative / "A.json", relative / "b.json"}));

    test::write(schemas(), "B.json", "[]");
    // B.json and a.json both fail. In byte order, B.json (0x42) comes before a.json (0x61), so the
    // first error names B.json, by its absolute path here.
    test::write(schemas(), "a.json", "null");
    EXPECT_EQ(outcome("003", repo.path()),
              "JSON Schema documents must be a boolean or object at the top level in " +
                  (schemas() / "B.json").string() + ".");
}

TEST_F(JsonSchemas, NoFilesOrNoUsableFolder)
{
    // Before the schemas folder exists, the workstream has no schemas, and the target is quoted as
    // typed.
    EXPECT_EQ(outcome("003", repo.path()), "No JSON Schema files found for `003`.");
    fs::create_directories(schemas());
    EXPECT_EQ(outcome("003", repo.path()), "No JSON Schema files found for `003`.");
    test::write(schemas(), "notes.md", "");
    // A non-.json file does not count, and the full workstream name is echoed.
    EXPECT_EQ(outcome("003-payments", repo.path()), "No JSON Schema files found for `003-payments`.");
    fs::remove_all(schemas());
    // A regular file named schemas is a read failure with the absolute path, not a "no files"
    // result.
    test::write(schemas().parent_path(), "schemas", "");
    EXPECT_EQ(outcome("003", repo.path()), "Failed to read " + schemas().string());
    // An unknown workstream id fails with a hint instead.
    EXPECT_EQ(outcome("999", repo.path()),
              "Workstream not found: 999. Use the numeric id or full name from workflow/workstreams/.");
}

TEST_F(JsonSchemas, ExplicitTargetsShownAsFound)
{
    test::write(schemas(), "a.json", "{}");
    const fs::path cwd = repo.path() / "workflow/workstreams/003-payments";
    // Found relative to the working directory: kept exactly as typed.
    EXPECT_EQ(validate_json_schemas(repo.path(), cwd, "contracts/schemas").value(),
              std::vector<fs::path>{"contracts/schemas/a.json"});
    // A single-file target is returned exactly as typed, leading ./ included.
    EXPECT_EQ(validate_json_schemas(repo.path(), cwd, "./contracts/schemas/a.json").value(),
              std::vector<fs::path>{"./contracts/schemas/a.json"});
    // Found only below the root: relative to the root.
    const std::string below_root = "workflow/workstreams/003-payments/contracts/schemas";
    EXPECT_EQ(validate_json_schemas(repo.path(), cwd, below_root).value(),
              std::vector<fs::path>{fs::path(below_root) / "a.json"});
    // A typed folder that exists wins over the workstream reference of the same text.
    fs::create_directories(repo.path() / "003");
    // The empty root-level folder 003 is used in place of workstream 003, so no files are found.
    EXPECT_EQ(outcome("003", repo.path()), "No JSON Schema files found for `003`.");

    test::write(schemas(), "z.json", "[");
    // The broken file is named through the typed folder path, and the message has no trailing
    // period on parse failures.
    EXPECT_EQ(outcome("contracts/schemas", cwd), "Invalid JSON in contracts/schemas/z.json");
}

} // namespace
} // namespace vrw::contracts

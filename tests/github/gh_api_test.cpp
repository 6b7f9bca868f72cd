/*
 * Tests the functions that call the GitHub REST API through a `gh` client, running them against
 * the fake client from fake_gh.hpp inside a temporary repository. Each test builds a GhContext
 * from the repository path and a client program, makes calls, then reads back what the fake
 * recorded (argv, working folder, standard input) or scripts its replies to force failures. The
 * fake counts calls from 1 across a whole test, so the numbers passed to script_call must follow
 * the order in which the test makes its calls.
 */
#include "github/fake_gh.hpp"
#include "github/gh_api.hpp"

#include <gtest/gtest.h>
#include <signal.h>

#include <cerrno>
#include <functional>

namespace vrw::github {
namespace {

// The repository every call here addresses, so every endpoint starts with /repos/acme/widgets.
const RepoSlug k_repo{"acme", "widgets"};
// The header flags expected right after the endpoint, as two -H pairs in this order.
const std::vector<std::string> k_headers = {"-H", "Accept: application/vnd.github+json", "-H",
                                            "X-GitHub-Api-Version: 2022-11-28"};

// Builds the argv the fake should record: `api`, the endpoint, the fixed headers, then the call's
// own tail; command_line("/x", {}) gives six items, {"api", "/x", "-H", …, "-H", …}.
std::vector<std::string> command_line(std::string endpoint, std::vector<std::string> tail)
{
    std::vector<std::string> argv{"api", std::move(endpoint)};
    argv.insert(argv.end(), k_headers.begin(), k_headers.end());
    argv.insert(argv.end(), tail.begin(), tail.end());
    return argv;
}

// Owner and name are percent-encoded one by one: space, `?` and `#` become %20, %3F and %23;
// segments made only of dots are fully encoded so they do not read as . or ..; a literal %2F
// becomes %252F instead of passing as a slash; non-ASCII bytes are encoded byte by byte; letters,
// digits, `-`, `_` and inner dots stay as they are.
TEST(GhApi, EndpointsEncodeOwnerAndName)
{
    EXPECT_EQ(repo_endpoint(k_repo), "/repos/acme/widgets");
    EXPECT_EQ(repo_endpoint({"my-org_1", "web.site"}), "/repos/my-org_1/web.site");
    EXPECT_EQ(repo_endpoint({"a b", "c?d#e"}), "/repos/a%20b/c%3Fd%23e");
    EXPECT_EQ(repo_endpoint({"..", "."}), "/repos/%2E%2E/%2E");
    EXPECT_EQ(repo_endpoint({"x", "..%2F..\xC3\xA9"}), "/repos/x/..%252F..%C3%A9");
}

TEST(GhApi, CallsCarryTheExactCommandLineAndBodies)
{
    test::TempRepo repo;
    const GhContext gh{repo.path(), test::FakeGh::program()};
    const test::FakeGh fake(repo.path());

    // The fake numbers new issues from 1 and gives the first one id 9001, which the later attach
    // call reuses.
    auto created = create_issue(gh, k_repo, "Title", "Body \"é\"\n");
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ(*created, (IssueLink{9001, 1, "https://github.com/acme/widgets/issues/1"}));
    auto updated = update_issue(gh, k_repo, 1, "T2", "B2", "open");
    ASSERT_TRUE(updated) << updated.error().message();
    EXPECT_EQ(*updated, *created); // refreshed from the reply
    auto listed = list_sub_issues(gh, k_repo, 1);
    ASSERT_TRUE(listed) << listed.error().message();
    EXPECT_TRUE(listed->empty());
    ASSERT_TRUE(attach_sub_issue(gh, k_repo, 1, 9001));

    const auto calls = fake.calls();
    // Exactly one client run per API function, each started in the repository folder.
    ASSERT_EQ(calls.size(), 4u);
    for (const auto &call : calls) {
        EXPECT_EQ(call.cwd, repo.path().string());
    }
    EXPECT_EQ(calls[0].argv,
              command_line("/repos/acme/widgets/issues", {"--method", "POST", "--input", "-"}));
    // The request body is compact JSON with keys in byte order and non-ASCII text written as is
    // rather than escaped.
    EXPECT_EQ(calls[0].body, R"({"body":"Body \"é\"\n","title":"Title"})");
    EXPECT_EQ(calls[1].argv,
              command_line("/repos/acme/widgets/issues/1", {"--method", "PATCH", "--input", "-"}));
    EXPECT_EQ(calls[1].body, R"({"body":"B2","state":"open","title":"T2"})");
    // A listing is a plain GET with no --method and no --input, so nothing goes to standard input
    // and body stays empty.
    EXPECT_EQ(calls[2].argv, command_line("/repos/acme/widgets/issues/1/sub_issues", {}));
    EXPECT_EQ(calls[2].body, std::nullopt);
    EXPECT_EQ(calls[3].argv,
              command_line("/repos/acme/widgets/issues/1/sub_issues", {"--method", "POST", "--input", "-"}));
    EXPECT_EQ(calls[3].body, R"({"sub_issue_id":9001})");

    // The attach above is kept in the fake's state, so this listing now holds the child with id
    // 9001.
    auto listed_again = list_sub_issues(gh, k_repo, 1);
    ASSERT_TRUE(listed_again);
    ASSERT_EQ(listed_again->size(), 1u);
    EXPECT_EQ(listed_again->front().id, 9001u);
}

TEST(GhApi, RepliesGivenAsArraysAreReadAsLinks)
{
    test::TempRepo repo;
    const GhContext gh{repo.path(), test::FakeGh::program()};
    const test::FakeGh fake(repo.path());
    // From here the fake answers [id, number, html_url]; create and update must read that shape
    // just as they read an object.
    fake.reply_as_arrays();

    auto created = create_issue(gh, k_repo, "T", "B");
    ASSERT_TRUE(created) << created.error().message();
    EXPECT_EQ(created->number, 1u);
    auto closed = update_issue(gh, k_repo, created->number, "T", "B", "closed");
    ASSERT_TRUE(closed) << closed.error().message();
    EXPECT_EQ(*closed, *created);
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method(), "POST");
    EXPECT_EQ(calls[1].method(), "PATCH");
    EXPECT_EQ(calls[1].endpoint(), "/repos/acme/widgets/issues/1");
    EXPECT_EQ(calls[1].json_body()["state"], "closed");
    // The fake applies the PATCH to its own records, so the stored issue shows the closed state.
    EXPECT_EQ(fake.state()["issues"]["1"]["state"], "closed");
}

TEST(GhApi, FailureMessages)
{
    test::TempRepo repo;
    const test::FakeGh fake(repo.path());
    const GhContext gh{repo.path(), test::FakeGh::program()};
    const std::string create = "/repos/acme/widgets/issues";
    const auto message = [&](const GhContext &context) {
        auto link = create_issue(context, k_repo, "T", "B");
        return link ? std::string("succeeded") : link.error().message();
    };

    // An empty path, a missing absolute path and a name not found on the search path all fail at
    // spawn, with the program named in backticks.
    EXPECT_EQ(message({repo.path(), ""}), "Failed to spawn ``.");
    EXPECT_EQ(message({repo.path(), "/nonexistent/gh"}), "Failed to spawn `/nonexistent/gh`.");
    EXPECT_EQ(message({repo.path(), "no-such-gh-program"}), "Failed to spawn `no-such-gh-program`.");

    // A client that exits without reading its input.
    const GhContext deaf{repo.path(), "/bin/true"};
    // 1 << 20 bytes is far more than a pipe holds, so the write cannot finish before /bin/true
    // exits without reading, and the error reported is the write's.
    auto written = update_issue(deaf, k_repo, 1, "T", std::string(1 << 20, 'x'), "open");
    ASSERT_FALSE(written);
    EXPECT_EQ(written.error().message(), "Failed to write request body to `/bin/true`.");

    // Call 1 exits 1, so its valid standard output is ignored and the message carries standard
    // error trimmed of the surrounding spaces, tabs and newlines.
    fake.script_call(1, 1, "{\"id\": 1, \"number\": 2, \"html_url\": \"u\"}",
                     " \t gh: Not Found (HTTP 404)\n\n");
    EXPECT_EQ(message(gh), "GitHub API call failed for `" + create + "`: gh: Not Found (HTTP 404)");
    fake.script_call(2, 4, "", "");
    EXPECT_EQ(message(gh), "GitHub API call failed for `" + create + "`: ");
    // The lone byte 0xFF is not valid UTF-8 and is replaced by U+FFFD in the message.
    fake.script_call(3, 1, "", "bad \xFF byte");
    EXPECT_EQ(message(gh), "GitHub API call failed for `" + create + "`: bad \uFFFD byte");
    const std::string parse_failure = "Failed to parse GitHub API response for `" + create + "`.";
    // Calls 4 to 7 exit 0 but reply with broken JSON, nothing, an object lacking html_url, and a
    // valid object followed by a second value; each is a parse failure.
    for (int call = 4; const char *reply : {"{not json", "", R"({"id": 1, "number": 2})",
                                            R"({"id": 1, "number": 2, "html_url": "u"} [])"}) {
        fake.script_call(call++, 0, reply, "");
        EXPECT_EQ(message(gh), parse_failure) << reply;
    }
    // Trailing newlines after the single JSON value are accepted.
    fake.script_call(8, 0, "{\"id\": 1, \"number\": 2, \"html_url\": \"u\"}\n\n", "");
    EXPECT_EQ(message(gh), "succeeded");

    const std::string sub_issues = "/repos/acme/widgets/issues/2/sub_issues";
    // A listing must be an array, so a single issue object is refused.
    fake.script_call(9, 0, R"({"id": 1, "number": 2, "html_url": "u"})", "");
    auto listed = list_sub_issues(gh, k_repo, 2);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().message(), "Failed to parse GitHub API response for `" + sub_issues + "`.");
    // Attaching accepts any JSON reply whatever its shape, but text that is not JSON, as in call
    // 11, fails to parse.
    fake.script_call(10, 0, "\"any JSON\"", "");
    EXPECT_TRUE(attach_sub_issue(gh, k_repo, 2, 1));
    fake.script_call(11, 0, "nope", "");
    auto attached = attach_sub_issue(gh, k_repo, 2, 1);
    ASSERT_FALSE(attached);
    EXPECT_EQ(attached.error().message(), "Failed to parse GitHub API response for `" + sub_issues + "`.");
}

TEST(GhApi, AClientThatNeverStopsWritingIsEndedAndTheCallFails)
{
    // A call with a body and one without: each is cut off once the reply passes any real one's size, fails as
    // a call whose output could not be collected, and leaves no client behind.
    test::TempRepo repo;
    const test::FakeGh fake(repo.path());
    fake.write_without_end();
    const GhContext gh{repo.path(), test::FakeGh::program()};
    const std::function<Status()> calls[] = {
        [&]() -> Status {
            VRW_TRY(create_issue(gh, k_repo, "T", "B"));
            return {};
        },
        [&]() -> Status {
            VRW_TRY(list_sub_issues(gh, k_repo, 1));
            return {};
        },
    };
    // kill with signal 0 only tests that the process exists; -1 with ESRCH means the endless
    // client was ended and reaped, not left as a zombie.
    for (const auto &call : calls) {
        const Status result = call();
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().message(), "Failed to wait for `" + test::FakeGh::program() + "`.");
        EXPECT_EQ(::kill(fake.endless_process(), 0), -1);
        EXPECT_EQ(errno, ESRCH);
    }
    // Both cut-off runs were recorded by the fake before they were stopped.
    EXPECT_EQ(fake.calls().size(), 2u);
}

} // namespace
} // namespace vrw::github

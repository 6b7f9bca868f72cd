/*
 * End-to-end checks of the GitHub sync command, run against a fake gh client that records each API
 * call and can fail, hold or delay a numbered call. Going by the expectations, the fake numbers
 * issues from 1 in creation order and gives each one the id 9000 plus its number. Each case builds
 * a GithubRepo holding workstreams (a folder with STATUS.md and four documents) and patches (one
 * markdown file), runs sync with arguments built by args(), and compares the output, the recorded
 * calls, the fake's JSON state and the links written into the status front matter. The helpers
 * stored_linkage, linked_numbers and issue_numbers turn stored links and the fake's issues into
 * sets that can be compared. Several cases run the sync on another thread or spawn the built
 * program, hold a call, and then change files, take the lock or send a signal while it waits.
 */
#include "commands/github.hpp"
#include "commands/status.hpp"
#include "e2e_support.hpp"
#include "github/fake_gh.hpp"
#include "github/issue_text.hpp"
#include "github/linkage.hpp"
#include "github/sync_items.hpp"
#include "model/status_document.hpp"
#include "platform/atomic_file.hpp"
#include "platform/clock.hpp"
#include "platform/file_lock.hpp"
#include "test_support.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <set>

namespace vrw {
namespace {

using test::GithubRepo;

// The notice is copied into a std::string so that the expected bodies can be built with operator+.
const std::string k_notice = std::string(github::k_notice);

// Builds the three YAML lines (id, number, url) of one stored link at the given indent, as the
// sync writes them under `github:`. For example, link_lines("    ", 2) yields an id line of 9002,
// a number line of 2 and a url ending in /issues/2.
std::string link_lines(std::string_view indent, int number)
{
    const std::string n = std::to_string(number);
    // The id is 9000 plus the number, which matches the sub_issue_id bodies the fake receives
    // (9002 to 9005 for issues 2 to 5).
    return std::string(indent) + "id: " + std::to_string(9000 + number) + "\n" + std::string(indent) +
           "number: " + n + "\n" + std::string(indent) + "url: https://github.com/acme/widgets/issues/" + n +
           "\n";
}

// Sync arguments with the fields that `set` sets.
template <class Set> commands::GithubSyncArgs args(Set &&set)
{
    // Starts from default arguments, so only the fields the lambda sets differ. The result is
    // returned by value, which lets a table of cases store it.
    commands::GithubSyncArgs sync_args;
    set(sync_args);
    return sync_args;
}

// An open workstream's first run creates the parent issue and then one issue per document. Its
// second run only patches and lists.
TEST(GithubSync, FirstAndSecondSyncOfAWorkstream)
{
    GithubRepo repo;
    const fs::path folder = repo.add_workstream("001-login-flow");
    const test::FakeGh fake = repo.gh();

    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "001"; }))),
              "Synced workstream: 001-login-flow -> #1\n");
    auto calls = fake.calls();
    // The first run makes 1 + 4 × 3 = 13 calls: the parent's create, then a create, a listing of
    // the parent's sub-issues and an attach for each of the four documents.
    ASSERT_EQ(calls.size(), 13u);
    EXPECT_EQ(calls[0].method() + " " + calls[0].endpoint(), "POST /repos/acme/widgets/issues");
    // Document i uses calls 1+3i to 3+3i. For i = 1 these are calls 4, 5 and 6, and the attach
    // names the id 9003 of issue #3.
    for (std::size_t i = 0; i < 4; ++i) {
        const std::string child = std::to_string(9002 + i);
        EXPECT_EQ(calls[1 + 3 * i].method() + " " + calls[1 + 3 * i].endpoint(),
                  "POST /repos/acme/widgets/issues");
        EXPECT_EQ(calls[2 + 3 * i].method() + " " + calls[2 + 3 * i].endpoint(),
                  "GET /repos/acme/widgets/issues/1/sub_issues");
        EXPECT_EQ(calls[3 + 3 * i].method() + " " + calls[3 + 3 * i].endpoint(),
                  "POST /repos/acme/widgets/issues/1/sub_issues");
        EXPECT_EQ(calls[3 + 3 * i].body, "{\"sub_issue_id\":" + child + "}");
    }
    const std::string item = (repo.path() / folder).string();
    // The parent's body lists the synced files in the order spec, ux, plan, tasks, which is also
    // the order of creation: spec gets #2 and tasks gets #5 (call 10).
    EXPECT_EQ(calls[0].json_body()["title"], "Workstream 001: Login Flow");
    EXPECT_EQ(calls[0].json_body()["body"],
              k_notice +
                  "\n\n- Workstream: `001-login-flow`\n- Status: `open`\n"
                  "- Summary: Work in progress\n- Path: `" +
                  item + "`\n- Synced files: `spec.md`, `ux.md`, `plan.md`, `tasks.md`\n");
    EXPECT_EQ(calls[1].json_body()["title"], "001-login-flow/spec.md");
    // A document's body is the notice and the metadata list, then a separator, then the document's
    // own text without its trailing newline.
    EXPECT_EQ(calls[1].json_body()["body"], k_notice +
                                                "\n\n- Workstream: `001-login-flow`\n- Artifact: `spec.md`\n"
                                                "- Status: `open`\n- Path: `" +
                                                item + "/spec.md`\n\n---\n\n# spec.md of 001-login-flow");
    EXPECT_EQ(calls[10].json_body()["title"], "001-login-flow/tasks.md");
    // The fake keeps attached ids in attach order.
    EXPECT_EQ(fake.state()["sub_issues"]["1"], nlohmann::json({9002, 9003, 9004, 9005}));

    // A workstream stores its link under parent_issue and leaves issue null. Its sub_issues are
    // keyed by file name in alphabetical order (plan, spec, tasks, ux), which differs from the
    // creation order #2 to #5.
    const std::string expected_status = "---\nstatus: open\nsummary: Work in progress\nupdated: 2024-05-01\n"
                                        "github:\n  issue: null\n  parent_issue:\n" +
                                        link_lines("    ", 1) + "  sub_issues:\n    plan.md:\n" +
                                        link_lines("      ", 4) + "    spec.md:\n" + link_lines("      ", 2) +
                                        "    tasks.md:\n" + link_lines("      ", 5) + "    ux.md:\n" +
                                        link_lines("      ", 3) + "\n---\n\n# Status\n";
    EXPECT_EQ(test::read(repo.path(), folder / "STATUS.md"), expected_status);

    // The second run updates and lists, attaches nothing and leaves the status file alone.
    const fs::path status_path = repo.path() / folder / "STATUS.md";
    // The file's time is set back a day, so a rewrite with the same bytes would still show up as a
    // changed time.
    const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
    fs::last_write_time(status_path, old_time);
    fake.clear_calls();
    EXPECT_EQ(test::lines_or_error(
                  repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "001-login-flow"; }))),
              "Synced workstream: 001-login-flow -> #1\n");
    calls = fake.calls();
    // The second run makes 1 + 4 × 2 = 9 calls: a PATCH of the parent, then a PATCH and a listing
    // per document. There are no creates and no attaches.
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls[0].method() + " " + calls[0].endpoint(), "PATCH /repos/acme/widgets/issues/1");
    EXPECT_EQ(calls[0].json_body()["state"], "open");
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(calls[1 + 2 * i].method(), "PATCH");
        EXPECT_EQ(calls[2 + 2 * i].method(), "GET");
    }
    // Documents are patched in the same order as they were created, spec.md (#2) first.
    EXPECT_EQ(calls[1].endpoint(), "/repos/acme/widgets/issues/2");
    EXPECT_EQ(test::read(repo.path(), folder / "STATUS.md"), expected_status);
    EXPECT_EQ(fs::last_write_time(status_path), old_time);
}

// A completed patch is created and then closed in a second call. Once the file is set back to
// open, one PATCH reopens the issue.
TEST(GithubSync, CompletedPatchIsCreatedThenClosedAndReopenedLater)
{
    GithubRepo repo;
    const fs::path file = repo.add_patch("0001-fix-typo", "completed");
    const test::FakeGh fake = repo.gh();
    const std::string original = test::read(repo.path(), file);

    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "0001"; }))),
              "Synced patch: 0001-fix-typo -> #1\n");
    auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0].method(), "POST");
    EXPECT_EQ(calls[1].method() + " " + calls[1].endpoint(), "PATCH /repos/acme/widgets/issues/1");
    EXPECT_EQ(calls[1].json_body()["state"], "closed");
    // The body ends with the patch file's text minus its final newline, because trailing white
    // space is trimmed (see IssueTitles).
    EXPECT_EQ(calls[0].json_body()["title"], "Patch 0001: Fix Typo");
    EXPECT_EQ(calls[0].json_body()["body"], k_notice +
                                                "\n\n- Patch: `0001-fix-typo`\n- Status: `completed`\n"
                                                "- Summary: Work in progress\n- Path: `" +
                                                (repo.path() / file).string() + "`\n\n---\n\n" +
                                                original.substr(0, original.size() - 1));
    EXPECT_EQ(fake.state()["issues"]["1"]["state"], "closed");
    // A patch stores its link under issue, with parent_issue null and empty sub_issues.
    EXPECT_EQ(test::read(repo.path(), file),
              "---\nstatus: completed\nsummary: Work in progress\nupdated: 2024-05-01\ngithub:\n  issue:\n" +
                  link_lines("    ", 1) +
                  "  parent_issue: null\n  sub_issues: {}\n\n---\n\n# Status\nFix the typo.\n");

    // The file is rewritten as open while keeping the link to #1, so the next run must reuse that
    // issue rather than create a new one.
    test::write(repo.path(), file,
                "---\nstatus: open\nsummary: Again\nupdated: 2024-05-02\ngithub:\n  issue:\n" +
                    link_lines("    ", 1) + "---\nBody\n");
    fake.clear_calls();
    EXPECT_EQ(test::lines_or_error(
                  repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "0001-fix-typo.md"; }))),
              "Synced patch: 0001-fix-typo -> #1\n");
    calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].json_body()["state"], "open");
    EXPECT_EQ(fake.state()["issues"]["1"]["state"], "open");
}

TEST(GithubSync, AllScopeOrderFilterAndDryRun)
{
    GithubRepo repo;
    // With nothing tracked, --all reports this message, which is different from the message given
    // when items exist but none pass the filter.
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) { s.all = true; }))),
              "No tracked items matched the requested GitHub sync scope.\n");

    // The expected dry-run order lists workstreams before patches and puts 1000-a before 999-b, so
    // the number prefixes are not ordered as numbers.
    repo.add_workstream("999-b");
    repo.add_workstream("1000-a", "completed");
    const fs::path patch = repo.add_patch("0001-x");
    const std::string patch_text = test::read(repo.path(), patch);
    const test::FakeGh fake = repo.gh();

    // A dry run starts no client (this one does not even exist) and writes nothing.
    github::GithubEnvironment nowhere{"/nonexistent/gh", std::nullopt};
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) {
                                                 s.all = true;
                                                 s.dry_run = true;
                                             }),
                                             nowhere)),
              "Would sync workstream: 1000-a\nWould sync workstream: 999-b\nWould sync patch: 0001-x\n");
    EXPECT_EQ(test::read(repo.path(), patch), patch_text);

    // Items the filter leaves out are not looked at further.
    test::write(repo.path(), "workflow/workstreams/999-b/STATUS.md",
                "---\nstatus: open\nsummary: s\nupdated: d\ngithub: [1]\n---\n");
    fs::remove(repo.path() / "workflow/workstreams/999-b/ux.md");
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) {
                  s.all = true;
                  s.status = "proposed";
              }))),
              "No tracked items required GitHub updates.\n");
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) {
                  s.all = true;
                  s.status = "completed";
              }))),
              "Synced workstream: 1000-a -> #1\n");
    // A completed workstream closes all five of its issues: the parent #1 and the documents #2 to
    // #5.
    for (int number = 1; number <= 5; ++number) {
        EXPECT_EQ(fake.state()["issues"][std::to_string(number)]["state"], "closed") << number;
    }
    // A dry run of an item whose issues are linked starts no client either.
    const std::string linked_status = test::read(repo.path(), "workflow/workstreams/1000-a/STATUS.md");
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) {
                                                 s.target = "1000-a";
                                                 s.dry_run = true;
                                             }),
                                             nowhere)),
              "Would sync workstream: 1000-a\n");
    EXPECT_EQ(test::read(repo.path(), "workflow/workstreams/1000-a/STATUS.md"), linked_status);
    // With the filter open, 999-b is reached even in a dry run. Its bad linkage fails the run
    // first; once the linkage is repaired, the missing ux.md fails it. So a dry run still parses
    // links and reads documents.
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) {
                  s.all = true;
                  s.status = "open";
                  s.dry_run = true;
              }))),
              "error: Failed to parse `github` linkage metadata.");
    test::write(repo.path(), "workflow/workstreams/999-b/STATUS.md", test::status_text("open"));
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) {
                  s.all = true;
                  s.status = "open";
                  s.dry_run = true;
              }))),
              "error: Failed to read " + (repo.path() / "workflow/workstreams/999-b/ux.md").string());
}

// Each open patch needs one create, so the scripted failure of call 3 hits the create for 0003-c.
// The links of 0001-a and 0002-b are already written by then, and 0003-c's file is left byte for
// byte.
TEST(GithubSync, FailureAtTheThirdItemKeepsTheFirstTwo)
{
    GithubRepo repo;
    const fs::path a = repo.add_patch("0001-a");
    const fs::path b = repo.add_patch("0002-b");
    const fs::path c = repo.add_patch("0003-c");
    const std::string untouched = test::read(repo.path(), c);
    repo.gh().script_call(3, 1, "", "HTTP 502\n");
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) { s.all = true; }))),
              "error: GitHub API call failed for `/repos/acme/widgets/issues`: HTTP 502");
    EXPECT_NE(test::read(repo.path(), a).find("github:\n  issue:\n"), std::string::npos);
    EXPECT_NE(test::read(repo.path(), b).find("github:\n  issue:\n"), std::string::npos);
    EXPECT_EQ(test::read(repo.path(), c), untouched);
}

// The links stored in the item's status file.
github::GithubLinkage stored_linkage(const fs::path &status_file)
{
    auto document = model::parse_status_file(status_file);
    EXPECT_TRUE(document) << document.error().message();
    if (!document || !document->extra.contains("github")) {
        return {};
    }
    auto linkage = github::github_linkage_from_value(document->extra.at("github"));
    EXPECT_TRUE(linkage);
    return linkage.value_or(github::GithubLinkage{});
}

// Each case fails one numbered call of a first sync. It then checks which links survived, and
// checks that a second run ends with exactly five issues, all attached and linked once.
TEST(GithubSync, FailedWorkstreamSyncKeepsTheIssuesItMadeAndTheNextRunMakesNoOthers)
{
    // Calls of a first sync: the parent's create, then per document its create, the listing and the attach
    // (calls 2 to 13); of a completed workstream, each create is followed by a close.
    struct Case {
        // The workstream's status, which decides whether each create is followed by a close.
        const char *status;
        // The 1-based number of the call that the fake makes fail.
        int failing_call;
        // The endpoint that the error message must name.
        const char *endpoint;
        std::vector<std::string> documents_kept; // sub-issues stored after the failure
        // Whether the parent's link must be stored after the failure.
        bool parent_kept;
    };
    // Open: call 2 is spec's create, so only the parent survives. Call 4 is spec's attach, so
    // spec's link is already stored. Call 13 is tasks' attach. Completed: calls 1 and 2 create and
    // close the parent, calls 3 to 6 handle spec (create, close, list, attach), and call 8 closes
    // ux (#3), after both spec and ux are linked.
    const Case cases[] = {
        {"open", 1, "/repos/acme/widgets/issues", {}, false},
        {"open", 2, "/repos/acme/widgets/issues", {}, true},
        {"open", 4, "/repos/acme/widgets/issues/1/sub_issues", {"spec.md"}, true},
        {"open",
         13,
         "/repos/acme/widgets/issues/1/sub_issues",
         {"plan.md", "spec.md", "tasks.md", "ux.md"},
         true},
        {"completed", 2, "/repos/acme/widgets/issues/1", {}, true},
        {"completed", 8, "/repos/acme/widgets/issues/3", {"spec.md", "ux.md"}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.status) + " " + std::to_string(c.failing_call));
        GithubRepo repo;
        const fs::path status_file =
            repo.path() / repo.add_workstream("001-login-flow", c.status) / "STATUS.md";
        // The read is dereferenced without a check, because the file was just created by
        // add_workstream.
        const std::string before = *read_file(status_file);
        const test::FakeGh fake = repo.gh();
        fake.script_call(c.failing_call, 1, "", "HTTP 502\n");
        const auto sync = [&] {
            return test::lines_or_error(
                repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "001"; })));
        };

        EXPECT_EQ(sync(), "error: GitHub API call failed for `" + std::string(c.endpoint) + "`: HTTP 502");
        const std::string after = *read_file(status_file);
        if (!c.parent_kept) {
            // When the parent's create fails, no issue exists, and the file must not even be
            // rewritten.
            EXPECT_EQ(after, before);
        }
        // Only the links change; `updated` included, everything else stays as it was.
        EXPECT_TRUE(after.starts_with(before.substr(0, before.find("---\n\n# Status")))) << after;
        EXPECT_TRUE(after.ends_with("\n---\n\n# Status\n")) << after;
        github::GithubLinkage kept = stored_linkage(status_file);
        EXPECT_EQ(kept.parent_issue.has_value(), c.parent_kept);
        std::vector<std::string> documents;
        for (const auto &[file, link] : kept.sub_issues) {
            documents.push_back(file);
        }
        EXPECT_EQ(documents, c.documents_kept);

        EXPECT_EQ(sync(), "Synced workstream: 001-login-flow -> #1\n");
        const auto state = fake.state();
        // Five issues in all means the retry created only the issues still missing and none twice.
        EXPECT_EQ(state["issues"].size(), 5u) << state.dump();
        // A completed workstream's issues must all end up closed, including those created by the
        // failed run that never got their close call.
        const std::string issue_state = std::string(c.status) == "completed" ? "closed" : "open";
        for (const auto &[number, issue] : state["issues"].items()) {
            EXPECT_EQ(issue["state"], issue_state) << number;
        }
        // value() falls back to an empty array when nothing was ever attached to #1.
        auto attached =
            state["sub_issues"].value("1", nlohmann::json::array()).get<std::vector<std::uint64_t>>();
        std::ranges::sort(attached);
        std::vector<std::uint64_t> linked;
        for (const auto &[file, link] : stored_linkage(status_file).sub_issues) {
            linked.push_back(link.id);
        }
        std::ranges::sort(linked);
        // The ids attached on the fake must equal the ids stored in the file, which holds even
        // when the first run failed after a create but before its attach.
        EXPECT_EQ(attached, linked);
        EXPECT_EQ(linked.size(), 4u);
    }
}

// The link is written right after the create, so when the close (call 2) fails the issue stays
// linked and open. The next run closes it with one PATCH and creates nothing.
TEST(GithubSync, PatchWhoseCloseFailedKeepsItsIssue)
{
    GithubRepo repo;
    const fs::path file = repo.add_patch("0001-fix-typo", "completed");
    const test::FakeGh fake = repo.gh();
    fake.script_call(2, 1, "", "HTTP 502\n");
    const auto sync = [&] {
        return test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "0001"; })));
    };

    EXPECT_EQ(sync(), "error: GitHub API call failed for `/repos/acme/widgets/issues/1`: HTTP 502");
    EXPECT_EQ(test::read(repo.path(), file),
              "---\nstatus: completed\nsummary: Work in progress\nupdated: 2024-05-01\ngithub:\n  issue:\n" +
                  link_lines("    ", 1) +
                  "  parent_issue: null\n  sub_issues: {}\n\n---\n\n# Status\nFix the typo.\n");
    EXPECT_EQ(fake.state()["issues"]["1"]["state"], "open");

    fake.clear_calls();
    EXPECT_EQ(sync(), "Synced patch: 0001-fix-typo -> #1\n");
    const auto calls = fake.calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].method() + " " + calls[0].endpoint(), "PATCH /repos/acme/widgets/issues/1");
    EXPECT_EQ(fake.state()["issues"].size(), 1u);
    EXPECT_EQ(fake.state()["issues"]["1"]["state"], "closed");
}

// The numbers of the issues linked in the status files.
std::set<std::uint64_t> linked_numbers(const std::vector<fs::path> &status_files)
{
    std::set<std::uint64_t> numbers;
    for (const fs::path &file : status_files) {
        const github::GithubLinkage linkage = stored_linkage(file);
        // Both optionals are copied into an initializer list so that one loop can check each of
        // them.
        for (const auto &link : {linkage.issue, linkage.parent_issue}) {
            if (link) {
                numbers.insert(link->number);
            }
        }
        for (const auto &[document, link] : linkage.sub_issues) {
            numbers.insert(link.number);
        }
    }
    return numbers;
}

// The numbers of the issues the fake client holds.
std::set<std::uint64_t> issue_numbers(const test::FakeGh &fake)
{
    const nlohmann::json state = fake.state();
    std::set<std::uint64_t> numbers;
    for (const auto &[number, issue] : state["issues"].items()) {
        numbers.insert(std::stoull(number));
    }
    return numbers;
}

// There are 18 calls for the completed workstream (create and close for the parent, then create,
// close, list and attach per document) plus one create for the open patch.
TEST(GithubSync, EachNewIssueIsLinkedBeforeTheNextCall)
{
    // A completed workstream, whose every create is followed by a close, and an open patch: 19 calls that
    // make 6 issues. Each call is held in turn, and while it waits every issue made so far must be linked.
    GithubRepo repo;
    const std::vector<fs::path> status_files = {
        repo.path() / repo.add_workstream("001-login-flow", "completed") / "STATUS.md",
        repo.path() / repo.add_patch("0001-fix-typo")};
    const test::FakeGh fake = repo.gh();
    constexpr int k_calls = 19;
    // Every call is held before the run starts, so the loop below can inspect the files between
    // any two calls.
    for (int n = 1; n <= k_calls; ++n) {
        fake.hold_call(n);
    }
    auto sync = std::async(std::launch::async, [&] {
        return repo.sync(args([](commands::GithubSyncArgs &s) { s.all = true; }));
    });
    for (int n = 1; n <= k_calls; ++n) {
        fake.wait_until_held(n);
        // Equal sets at each hold mean that every issue made so far was written to its status file
        // before this call began.
        EXPECT_EQ(linked_numbers(status_files), issue_numbers(fake)) << "while call " << n << " waits";
        fake.release_call(n);
    }
    EXPECT_EQ(test::lines_or_error(sync.get()),
              "Synced workstream: 001-login-flow -> #1\nSynced patch: 0001-fix-typo -> #6\n");
    EXPECT_EQ(fake.calls().size(), static_cast<std::size_t>(k_calls));
    EXPECT_EQ(issue_numbers(fake), (std::set<std::uint64_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(linked_numbers(status_files), issue_numbers(fake));
}

TEST(GithubSync, ALinkThatCannotBeStoredEndsTheSyncBeforeTheNextCall)
{
    // While the first create waits, STATUS.md becomes a link out of the work tree: the new link cannot be
    // stored there.
    GithubRepo repo;
    test::TempDir outside;
    const fs::path status = repo.path() / repo.add_workstream("001-login-flow") / "STATUS.md";
    const test::FakeGh fake = repo.gh();
    fake.hold_call(1);
    auto sync = std::async(std::launch::async, [&] {
        return repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "001"; }));
    });
    fake.wait_until_held(1);
    // The status file is moved out of the work tree and a symlink is left in its place, so the
    // link for the issue just created cannot be stored.
    fs::rename(status, outside.path() / "STATUS.md");
    fs::create_symlink(outside.path() / "STATUS.md", status);
    fake.release_call(1);
    EXPECT_EQ(test::lines_or_error(sync.get()), "error: Failed to write " + status.string());
    // The run stops after the create whose link it failed to store and makes no further call.
    EXPECT_EQ(fake.calls().size(), 1u);
}

// Makes a file unwritable for the program while the object lives: read-only by its mode for a user, whom it
// binds as a file owned by root binds its user after `sudo git pull`; immutable for root, whom modes do not
// bind.
class Unwritable {
  public:
    // For a user other than root the mode becomes 0444. For root, the immutable flag is set
    // instead, and any failure is kept as text in m_error.
    explicit Unwritable(fs::path path) : m_path(std::move(path))
    {
        if (::geteuid() != 0) {
            fs::permissions(m_path, fs::perms(0444));
            return;
        }
        m_error = set_immutable(true);
    }
    // The destructor restores mode 0644, or clears the flag only when setting it had succeeded.
    ~Unwritable()
    {
        if (::geteuid() != 0) {
            fs::permissions(m_path, fs::perms(0644));
        } else if (m_error.empty()) {
            set_immutable(false);
        }
    }
    // Copies are deleted, so the file is restored exactly once.
    Unwritable(const Unwritable &) = delete;
    Unwritable &operator=(const Unwritable &) = delete;

    // Empty when the file was made unwritable.
    const std::string &error() const { return m_error; }

  private:
    // Reads the inode flags, toggles only FS_IMMUTABLE_FL and writes the flags back. It returns
    // empty on success, or the strerror text of the failing step.
    std::string set_immutable(bool on) const
    {
        const int fd = ::open(m_path.c_str(), O_RDONLY | O_CLOEXEC);
        int flags = 0;
        if (fd < 0 || ::ioctl(fd, FS_IOC_GETFLAGS, &flags) != 0) {
            return std::strerror(errno);
        }
        // The other flags are kept as they were read.
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        const bool set = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        const std::string error = set ? "" : std::strerror(errno);
        ::close(fd);
        return error;
    }

    fs::path m_path;
    // Empty unless setting the immutable flag failed.
    std::string m_error;
};

// A status file that cannot be written fails the item before its first call. Once the item is
// linked, the same file being unwritable does not stop updates, because there is no new link to
// store.
TEST(GithubSync, AStatusFileThatCannotBeWrittenFailsTheItemBeforeItCreatesAnIssue)
{
    GithubRepo repo;
    const test::FakeGh fake = repo.gh();
    const struct {
        std::string reference;
        fs::path status;
        std::string synced;
    } items[] = {
        {"001", repo.add_workstream("001-login-flow") / "STATUS.md",
         "Synced workstream: 001-login-flow -> #1\n"},
        {"0001", repo.add_patch("0001-fix-typo"), "Synced patch: 0001-fix-typo -> #6\n"},
    };
    // The patch's issue is #6 because both items share one fake and the workstream's five issues
    // come first.
    for (const auto &item : items) {
        SCOPED_TRACE(item.reference);
        const fs::path status = repo.path() / item.status;
        {
            const Unwritable unwritable(status);
            if (!unwritable.error().empty()) {
                // Skips the case when, as root, the immutable flag cannot be set here.
                GTEST_SKIP() << "cannot make a file immutable here: " << unwritable.error();
            }
            EXPECT_EQ(test::lines_or_error(
                          repo.sync(args([&](commands::GithubSyncArgs &s) { s.target = item.reference; }))),
                      "error: Failed to write " + status.string());
            // No call means the write check comes before any issue is created.
            EXPECT_TRUE(fake.calls().empty());
        }
        EXPECT_EQ(test::lines_or_error(
                      repo.sync(args([&](commands::GithubSyncArgs &s) { s.target = item.reference; }))),
                  item.synced);
        // Linked, the item only updates its issues and has nothing new to store.
        fake.clear_calls();
        const Unwritable unwritable(status);
        EXPECT_EQ(test::lines_or_error(
                      repo.sync(args([&](commands::GithubSyncArgs &s) { s.target = item.reference; }))),
                  item.synced);
        // The second Unwritable lives to the end of this pass, so the linked sync runs against a
        // file that cannot be written and still makes its update calls.
        EXPECT_FALSE(fake.calls().empty());
        fake.clear_calls();
    }
}

// For an open workstream, calls 1 to 4 are the parent's create and spec's create, listing and
// attach, so holding call 5 stops the run at ux.md's create.
TEST(GithubSync, CancelledRunLeavesNothingToCreateTwice)
{
    // The built program is cancelled while its fifth call, the create of the second document's issue,
    // waits: by then the parent and the first document's issue exist.
    for (const int signal : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signal);
        GithubRepo repo;
        const fs::path status_file = repo.path() / repo.add_workstream("001-login-flow") / "STATUS.md";
        repo.add_patch("0001-fix-typo");
        const test::FakeGh fake = repo.gh();
        fake.hold_call(5);
        // The built program is pointed at the fake client through the environment.
        const pid_t pid = test::spawn_vrw({"github", "sync", "--all"}, repo.path(),
                                          {"VARNEL_WORKFLOW_GH_BIN=" + test::FakeGh::program()});
        ASSERT_GT(pid, 0);
        fake.wait_until_held(5);
        ASSERT_EQ(::kill(pid, signal), 0);
        int wait_status = 0;
        ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
        // The program must have died from the signal itself rather than exiting by its own choice.
        EXPECT_TRUE(WIFSIGNALED(wait_status) && WTERMSIG(wait_status) == signal) << wait_status;
        // The call under way never reaches GitHub.
        ASSERT_EQ(::kill(fake.held_process(5), SIGKILL), 0);

        // Only the two issues that were created before the signal are linked.
        EXPECT_EQ(linked_numbers({status_file}), (std::set<std::uint64_t>{1, 2}));

        // The next run makes only the missing issues: as many in all as one run that was not cut short.
        EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) { s.all = true; }))),
                  "Synced workstream: 001-login-flow -> #1\nSynced patch: 0001-fix-typo -> #6\n");
        // The rerun creates #3 to #5 for the workstream and #6 for the patch, the same six issues
        // as one uninterrupted run.
        EXPECT_EQ(issue_numbers(fake), (std::set<std::uint64_t>{1, 2, 3, 4, 5, 6}));
        // The attach order stays 9002 to 9005 even though spec's attach was done by the first run.
        EXPECT_EQ(fake.state()["sub_issues"]["1"], nlohmann::json({9002, 9003, 9004, 9005}));
    }
}

// Two program instances run --all at once over one workstream and eleven patches, with creates
// slowed by the fake.
TEST(GithubSync, TwoRunsAtOnceMakeEachIssueOnce)
{
    // Two built programs sync the same twelve new items at once, and every create takes a while: the second
    // run waits for the first, then finds every link stored and only updates.
    GithubRepo repo;
    std::vector<fs::path> status_files{repo.path() / repo.add_workstream("001-login-flow") / "STATUS.md"};
    for (int i = 1; i <= 11; ++i) {
        // The names are zero-padded to four digits: i = 7 gives 0007-fix and i = 10 gives
        // 0010-fix.
        status_files.push_back(repo.path() /
                               repo.add_patch((i < 10 ? "000" : "00") + std::to_string(i) + "-fix"));
    }
    const test::FakeGh fake = repo.gh();
    fake.delay_creates();
    std::vector<pid_t> runs;
    for (int i = 0; i < 2; ++i) {
        runs.push_back(test::spawn_vrw({"github", "sync", "--all"}, repo.path(),
                                       {"VARNEL_WORKFLOW_GH_BIN=" + test::FakeGh::program()}));
        ASSERT_GT(runs.back(), 0);
    }
    for (const pid_t pid : runs) {
        int wait_status = 0;
        ASSERT_EQ(::waitpid(pid, &wait_status, 0), pid);
        // Both runs must exit with 0, so the waiting run does not fail when it finds the links
        // already stored.
        EXPECT_TRUE(WIFEXITED(wait_status) && WEXITSTATUS(wait_status) == 0) << wait_status;
    }
    // Five issues for the workstream and one for each patch, every one of them linked.
    std::set<std::uint64_t> made;
    // The expected issues are 5 for the workstream and 11 for the patches, numbered 1 to 16 with
    // none repeated.
    for (std::uint64_t number = 1; number <= 16; ++number) {
        made.insert(number);
    }
    EXPECT_EQ(issue_numbers(fake), made);
    EXPECT_EQ(linked_numbers(status_files), made);
    EXPECT_EQ(fake.state()["sub_issues"]["1"], nlohmann::json({9002, 9003, 9004, 9005}));
}

// Another process holding the sync lock makes a real run wait, while a dry run goes ahead. This is
// checked both for an own `.git` folder and for a `.git` file that names the git folder.
TEST(GithubSync, ARunWaitsWhileAnotherHoldsTheWorkTreeAndADryRunDoesNot)
{
    // The lock lies in the work tree's git folder: `.git` itself, or the folder that a linked work tree's
    // `.git` file names.
    for (const bool linked : {false, true}) {
        SCOPED_TRACE(linked ? "linked work tree" : "own git folder");
        GithubRepo repo;
        repo.add_patch("0001-fix-typo");
        fs::path git_folder = repo.path() / ".git";
        if (linked) {
            fs::remove_all(git_folder);
            git_folder = repo.path() / "main.git/worktrees/tree";
            fs::create_directories(git_folder);
            // The gitdir path is relative, so it must resolve against the work tree to reach the
            // folder where the lock is held.
            test::write(repo.path(), ".git", "gitdir: main.git/worktrees/tree\n");
        }
        const test::FakeGh fake = repo.gh();
        auto held = ExclusiveLock::on_lock_file(git_folder / "vrw-github-sync.lock");
        ASSERT_TRUE(held) << held.error().message();
        // The lock is kept in an optional, so reset() can release it at a chosen moment while the
        // sync waits.
        std::optional<ExclusiveLock> other_run(std::move(*held));

        EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) {
                      s.target = "0001";
                      s.dry_run = true;
                  }))),
                  "Would sync patch: 0001-fix-typo\n");
        auto sync = std::async(std::launch::async, [&] {
            return repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "0001"; }));
        });
        // After 200 ms the run has neither finished nor made a call, which shows it is blocked on
        // the lock.
        EXPECT_EQ(sync.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
        EXPECT_TRUE(fake.calls().empty());
        other_run.reset();
        EXPECT_EQ(test::lines_or_error(sync.get()), "Synced patch: 0001-fix-typo -> #1\n");
    }
}

// If the lock file cannot be reached, the run fails with an error and leaves the patch file
// unchanged.
TEST(GithubSync, WithoutItsLockARunMakesNoCall)
{
    // A git folder that is not there, or a `.git` file that names none: the run stops before any call.
    GithubRepo repo;
    repo.add_patch("0001-fix-typo");
    const fs::path dot_git = repo.path() / ".git";
    const test::FakeGh fake = repo.gh();
    fs::remove_all(dot_git);
    // A gitdir that points to a missing folder fails to lock. A `.git` file without a gitdir line
    // fails to read.
    const struct {
        const char *dot_git;
        std::string failure;
    } cases[] = {
        {"gitdir: gone\n", "Failed to lock " + (repo.path() / "gone/vrw-github-sync.lock").string()},
        {"not a link to a git folder\n", "Failed to read " + dot_git.string()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.dot_git);
        test::write(repo.path(), ".git", c.dot_git);
        EXPECT_EQ(
            test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "0001"; }))),
            "error: " + c.failure);
        EXPECT_EQ(test::read(repo.path(), "workflow/patches/0001-fix-typo.md"),
                  test::status_text("open") + "Fix the typo.\n");
    }
}

// While the sync waits on call 2, spec's create, the status command marks the workstream completed
// and adds a pull request.
TEST(GithubSync, ChangesMadeWhileItWaitsForGithubStay)
{
    GithubRepo repo;
    repo.init();
    const fs::path folder = repo.add_workstream("001-login-flow");
    const test::FakeGh fake = repo.gh();
    // The parent issue exists and the sync waits for the first document's issue.
    fake.hold_call(2);
    auto sync = std::async(std::launch::async, [&] {
        return repo.sync(args([](commands::GithubSyncArgs &s) { s.target = "001"; }));
    });
    fake.wait_until_held(2);
    // The status command runs on this thread while the sync thread is blocked inside the fake's
    // held call.
    const auto set = commands::run_status(
        test::place(repo.path()),
        commands::StatusArgs{std::nullopt, commands::StatusCommand{commands::StatusSetArgs{
                                               "001", "completed", "Done meanwhile", {7}, false}}});
    fake.release_call(2);
    EXPECT_EQ(test::lines_or_error(sync.get()), "Synced workstream: 001-login-flow -> #1\n");
    ASSERT_TRUE(set) << set.error().message();

    // The final file has both the status command's fields and every link, so the links were merged
    // into the file as it stood when they were written, and the status change was not overwritten.
    EXPECT_EQ(test::read(repo.path(), folder / "STATUS.md"),
              "---\nstatus: completed\nsummary: Done meanwhile\nupdated: " + today_string() +
                  "\nprs:\n- 7\ngithub:\n  issue: null\n  parent_issue:\n" + link_lines("    ", 1) +
                  "  sub_issues:\n    plan.md:\n" + link_lines("      ", 4) + "    spec.md:\n" +
                  link_lines("      ", 2) + "    tasks.md:\n" + link_lines("      ", 5) + "    ux.md:\n" +
                  link_lines("      ", 3) + "\n---\n\n# Status\n");
}

TEST(GithubSync, ChecksAndSettingsFailures)
{
    GithubRepo repo;
    repo.add_workstream("003-x");
    repo.add_patch("003-y");
    const std::string settings = (repo.path() / "workflow/github.yml").string();
    // Each case holds the arguments, the settings text written before the run when it is not null,
    // and the expected error without its "error: " prefix.
    struct Case {
        commands::GithubSyncArgs args;
        const char *settings; // written first when not null
        std::string message;
    };
    // Settings written by a case stay for every later case, so the order matters. The argument
    // checks come first and run with the repo's own settings.
    const Case cases[] = {
        {args([](commands::GithubSyncArgs &s) {
             s.target = "003";
             s.all = true;
         }),
         nullptr, "Use either a specific target, `--all`, or `--changed`, not multiple sync scopes."},
        {args([](commands::GithubSyncArgs &s) {
             s.target = "003";
             s.changed = true;
             s.status = "x";
         }),
         nullptr, "Use either a specific target, `--all`, or `--changed`, not multiple sync scopes."},
        {args([](commands::GithubSyncArgs &s) {
             s.target = "003";
             s.status = "open";
         }),
         nullptr, "`--status` only applies to `--all` or `--changed` sync scopes."},
        {args([](commands::GithubSyncArgs &s) {
             s.all = true;
             s.changed = true;
         }),
         nullptr, "Use either `--all` or `--changed`, not both."},
        {args([](commands::GithubSyncArgs &s) {
             s.all = true;
             s.status = "done";
         }),
         nullptr, "Unsupported status `done`. Valid values are: proposed, open, completed"},
        {args([](commands::GithubSyncArgs &s) { s.status = "open"; }), nullptr,
         "A target is required for targeted GitHub sync."},
        {args([](commands::GithubSyncArgs &s) { s.target = "003"; }), nullptr,
         "Tracked item reference is ambiguous: 003. Use the full workstream folder or patch file name."},
        {args([](commands::GithubSyncArgs &s) { s.target = "404"; }), nullptr,
         "Workstream not found: 404. Use the numeric id or full name from workflow/workstreams/."},
        {args([](commands::GithubSyncArgs &s) {
             s.all = true;
             s.dry_run = true;
         }),
         "enabled: false\nrepo: a/b\n", "GitHub issue support is disabled in workflow/github.yml."},
        {args([](commands::GithubSyncArgs &s) { s.all = true; }), "enabled: true\nrepo: ' '\n",
         "Missing `repo` in workflow/github.yml."},
        {args([](commands::GithubSyncArgs &s) { s.all = true; }), "enabled: true\nrepo: nope\n",
         "GitHub repository must use owner/name format."},
        {args([](commands::GithubSyncArgs &s) { s.all = true; }), "enabled: 'true'\nrepo: a/b\n",
         "Invalid " + settings},
    };
    for (const Case &c : cases) {
        if (c.settings != nullptr) {
            test::write(repo.path(), "workflow/github.yml", c.settings);
        }
        EXPECT_EQ(test::lines_or_error(repo.sync(c.args)), "error: " + c.message);
    }
    // With the settings file gone, the run fails to read it.
    fs::remove(settings);
    EXPECT_EQ(test::lines_or_error(repo.sync(args([](commands::GithubSyncArgs &s) { s.all = true; }))),
              "error: Failed to read " + settings);
    test::TempDir outside;
    // Run from a folder outside any repository, the command cannot find a root.
    EXPECT_EQ(
        test::lines_or_error(commands::run_github(
            test::place({}, outside.path()),
            commands::GithubArgs{args([](commands::GithubSyncArgs &s) { s.all = true; })},
            test::FakeGh::environment())),
        "error: Repository root not found from the current working directory. Run this command from inside "
        "a git repository or worktree.");
    // None of the failing cases above may reach the client.
    EXPECT_TRUE(repo.gh().calls().empty());
}

TEST(GithubSync, IssueTitles)
{
    EXPECT_EQ(github::workstream_title("003-login-flow"), "Workstream 003: Login Flow");
    // A name without a number prefix gets "Workstream:" with no number, and the rest is
    // title-cased.
    EXPECT_EQ(github::workstream_title("notes"), "Workstream: Notes");
    // The empty prefix before the first dash leaves a space before the colon, and both dashes and
    // underscores become spaces between the title-cased words.
    EXPECT_EQ(github::workstream_title("-x_y"), "Workstream : X Y");
    EXPECT_EQ(github::patch_title("0007-fix-login"), "Patch 0007: Fix Login");
    EXPECT_EQ(github::artifact_title("003-a", "ux.md"), "003-a/ux.md");
    // Trailing white space goes, Unicode spaces and line ends included; leading white space stays.
    const std::string text = github::patch_issue_text("n", "open", "s", "p", "\n  body\u3000\r\n\t\n");
    EXPECT_TRUE(text.ends_with("\n---\n\n\n  body")) << text;
}

TEST(GithubSync, NulSeparatedPathsAndComponents)
{
    using namespace std::string_view_literals;
    // Names are taken whole: white space and line ends are part of them.
    EXPECT_EQ(github::nul_separated_paths("a/b\0\0c d \r\nx\0 \0last"sv),
              (std::vector<fs::path>{"a/b", "c d \r\nx", " ", "last"}));
    EXPECT_TRUE(github::nul_separated_paths("").empty());
    // Repeated slashes yield no empty component.
    EXPECT_EQ(github::path_component_strings("workflow//workstreams/003-a/spec.md"),
              (std::vector<std::string>{"workflow", "workstreams", "003-a", "spec.md"}));
    // A leading slash yields the root "/" as its own component. The component made of the byte
    // 0xFF and the trailing slash add nothing.
    EXPECT_EQ(github::path_component_strings("/a/\xFF/b/"), (std::vector<std::string>{"/", "a", "b"}));
}

} // namespace
} // namespace vrw

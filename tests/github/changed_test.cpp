// The --changed scope over a real git history.

#include "github/fake_gh.hpp"
#include "platform/process.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>

namespace vrw {
namespace {

// A repository under real git, with GitHub settings.
class GitRepo : public test::GithubRepo {
  public:
    GitRepo()
    {
        fs::remove_all(path() / ".git");
        git({"init", "-q", "-b", "main"});
    }

    std::string git(std::vector<std::string> args) const
    {
        ProcessRequest request;
        request.argv = {"git", "-c", "user.name=Test", "-c", "user.email=test@example.com"};
        request.argv.insert(request.argv.end(), args.begin(), args.end());
        request.cwd = path();
        auto run = run_process(request);
        EXPECT_TRUE(run && run->success())
            << args.front() << ": " << (run ? run->err : run.error().cause.message());
        return run ? run->out : std::string();
    }

    std::string commit(std::string_view message) const
    {
        git({"add", "-A"});
        git({"commit", "-q", "-m", std::string(message)});
        return std::string(unicode_trim(git({"rev-parse", "HEAD"})));
    }

    std::string changed(const std::optional<std::string> &event_path = std::nullopt) const
    {
        commands::GithubSyncArgs args;
        args.changed = true;
        return test::lines_or_error(sync(args, {test::FakeGh::program(), event_path}));
    }

  private:
    static std::string_view unicode_trim(std::string_view text)
    {
        while (!text.empty() && text.back() == '\n') {
            text.remove_suffix(1);
        }
        return text;
    }
};

TEST(GithubSyncChanged, FollowsTheCommitRange)
{
    GitRepo repo;
    repo.add_workstream("001-a");
    repo.add_workstream("002-b");
    repo.add_patch("0001-p");
    const test::FakeGh fake = repo.gh();
    // Link 001-a and 0001-p; 002-b stays unlinked.
    commands::GithubSyncArgs target;
    target.target = "001-a";
    ASSERT_TRUE(repo.sync(target));
    target.target = "0001-p";
    ASSERT_TRUE(repo.sync(target));
    const std::string first = repo.commit("first");
    fake.clear_calls();

    // HEAD has no parent: the files of HEAD itself.
    EXPECT_EQ(repo.changed(), "Synced workstream: 001-a -> #1\n"
                              "Skipped unlinked workstream in --changed mode: 002-b\n"
                              "Synced patch: 0001-p -> #6\n");
    EXPECT_EQ(fake.calls().size(), 10u); // 001-a: 1 + 4 x (update + listing); 0001-p: 1; 002-b: none
    fake.clear_calls();

    test::write(repo.path(), "workflow/workstreams/002-b/spec.md", "changed\n");
    test::write(repo.path(), "workflow/github.yml",
                test::read(repo.path(), "workflow/github.yml") + "# note\n");
    test::write(repo.path(), "workflow/patches/archive/0009-old.md", test::status_text("open"));
    test::write(repo.path(), "README.md", "x\n");
    repo.commit("second");
    EXPECT_EQ(repo.changed(), "Skipped unlinked workstream in --changed mode: 002-b\n");
    EXPECT_TRUE(fake.calls().empty());

    test::write(repo.path(), "workflow/workstreams/001-a/ux.md", "new ux\n");
    test::write(repo.path(), "workflow/workstreams/001-a/STATUS.md",
                test::read(repo.path(), "workflow/workstreams/001-a/STATUS.md") + "More.\n");
    repo.commit("third");
    const test::TempDir events;
    const auto event = [&](std::string_view payload) {
        const fs::path file = events.path() / "event.json";
        test::write(events.path(), "event.json", payload);
        return repo.changed(file.string());
    };
    const std::string only_a = "Synced workstream: 001-a -> #1\n";
    // From the push's `before` commit: two commits, two workstreams, each once.
    EXPECT_EQ(event("{\"before\": \"" + first + "\"}"),
              only_a + "Skipped unlinked workstream in --changed mode: 002-b\n");
    EXPECT_EQ(event("{\"before\": \"0000000000000000000000000000000000000000\"}"), only_a);
    EXPECT_EQ(event("{\"before\": \"\"}"), only_a);
    EXPECT_EQ(event("{\"after\": \"x\"}"), only_a); // `git rev-parse HEAD~1` gives the base
    EXPECT_EQ(event("[\"before\"]"), only_a);
    EXPECT_EQ(event("{\"before\": 5}"), only_a);
    // Anything but a full hexadecimal object name is no base: `HEAD~1` is; it never reaches git as an option.
    const fs::path victim = events.path() / "victim.txt";
    for (const std::string &before :
         std::vector<std::string>{"not-a-commit", "--output=" + victim.string(), first.substr(0, 12),
                                  first + "0", "-" + first.substr(1)}) {
        EXPECT_EQ(event("{\"before\": \"" + before + "\"}"), only_a) << before;
    }
    EXPECT_FALSE(fs::exists(victim));
    // Upper-case digits name the same commit; a well-formed name of no commit fails the diff: HEAD's own
    // files.
    std::string upper = first;
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return std::toupper(c); });
    EXPECT_EQ(event("{\"before\": \"" + upper + "\"}"),
              only_a + "Skipped unlinked workstream in --changed mode: 002-b\n");
    EXPECT_EQ(event("{\"before\": \"" + std::string(64, 'f') + "\"}"), only_a);
    EXPECT_EQ(repo.changed((events.path() / "missing.json").string()), only_a);
    EXPECT_EQ(event("{not json"), "error: Failed to parse GitHub event payload");
    EXPECT_EQ(repo.changed(events.path().string()), "error: Failed to read " + events.path().string());

    // A workstream removed in the range is still an item, whose status file is gone.
    fs::remove_all(repo.path() / "workflow/workstreams/002-b");
    repo.commit("fourth");
    EXPECT_EQ(repo.changed(),
              "error: Failed to read " + (repo.path() / "workflow/workstreams/002-b/STATUS.md").string());

    test::write(repo.path(), "docs.md", "x\n");
    repo.commit("fifth");
    EXPECT_EQ(repo.changed(), "No tracked items matched the requested GitHub sync scope.\n");
}

// Git quotes names outside ASCII, and names with a tab or a double quote, unless it lists them NUL-separated.
TEST(GithubSyncChanged, FindsNamesThatGitWouldQuote)
{
    GitRepo repo;
    repo.add_workstream("003-naïve");
    repo.add_workstream("004-say \"hi\"");
    repo.add_patch("0002-café");
    repo.add_patch("0003-tab\there");
    for (const char *target : {"003", "004", "0002", "0003"}) {
        commands::GithubSyncArgs args;
        args.target = target;
        ASSERT_TRUE(repo.sync(args)) << target;
    }
    const std::string all = "Synced workstream: 003-naïve -> #1\n"
                            "Synced workstream: 004-say \"hi\" -> #6\n"
                            "Synced patch: 0002-café -> #11\n"
                            "Synced patch: 0003-tab\there -> #12\n";
    repo.commit("first");
    EXPECT_EQ(repo.changed(), all); // `git diff-tree` on the first commit

    for (const char *file :
         {"workflow/workstreams/003-naïve/spec.md", "workflow/workstreams/004-say \"hi\"/ux.md",
          "workflow/patches/0002-café.md", "workflow/patches/0003-tab\there.md"}) {
        test::write(repo.path(), file, test::read(repo.path(), file) + "More.\n");
    }
    repo.commit("second");
    EXPECT_EQ(repo.changed(), all); // `git diff` of HEAD~1 and HEAD
}

TEST(GithubSyncChanged, WithoutHistoryReportsGitsError)
{
    test::GithubRepo repo; // a `.git` folder that git does not take for a repository
    commands::GithubSyncArgs args;
    args.changed = true;
    auto result = repo.sync(args);
    ASSERT_FALSE(result);
    // The message carries what the failed `git diff` wrote, trimmed.
    const std::string &message = result.error().message();
    EXPECT_TRUE(message.starts_with("Failed to determine changed workflow files: ")) << message;
    EXPECT_GT(message.size(), std::string_view("Failed to determine changed workflow files: ").size());
    EXPECT_FALSE(message.ends_with("\n"));
}

} // namespace
} // namespace vrw

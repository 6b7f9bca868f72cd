#pragma once

// Test helpers for GitHub mirroring: the fake `gh` client (tests/github/fake_gh.py) as seen from one
// repository, and a repository laid out for syncing.

#include "commands/args.hpp"
#include "github/environment.hpp"
#include "platform/error.hpp"
#include "test_support.hpp"

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace vrw::test {

// One call the fake client received.
struct GhCall {
    std::vector<std::string> argv; // without the program
    std::string cwd;
    std::optional<std::string> body; // standard input, when the call had `--input -`

    std::string method() const; // "GET" unless `--method` was given
    const std::string &endpoint() const { return argv.at(1); }
    nlohmann::json json_body() const;
};

// The fake client's records for the repository at `root` (it keeps them in fake-gh of the git folder).
class FakeGh {
  public:
    explicit FakeGh(fs::path root) : m_root(std::move(root)) {}

    // The path of the fake client program.
    static std::string program();
    // An environment that starts the fake client and has no event payload.
    static github::GithubEnvironment environment();

    std::vector<GhCall> calls() const;
    void clear_calls() const;
    // Its issues and sub-issues: {"issues": {number: issue}, "sub_issues": {parent: [child ids]}}.
    nlohmann::json state() const;
    // Makes call `n` (counted from 1 over all calls so far) print `out` and `err` and exit with `exit`.
    void script_call(int n, int exit, std::string_view out, std::string_view err) const;
    // Makes call `n` wait, once it has been recorded, until `release_call(n)` (or a minute has passed).
    void hold_call(int n) const;
    // Returns once call `n` is waiting; throws when it has not come within a minute.
    void wait_until_held(int n) const;
    void release_call(int n) const;
    // The process id of the client waiting in call `n` (after `wait_until_held(n)`).
    int held_process(int n) const;
    // Makes every call write to standard output without end.
    void write_without_end() const;
    // The process id of the client in the last such call.
    int endless_process() const;
    // Makes every create take a while before the issue is made, so that syncs run at once overlap.
    void delay_creates() const;
    // Replies to issue calls as [id, number, html_url] arrays.
    void reply_as_arrays() const;

  private:
    void update_control(const std::function<void(nlohmann::json &)> &change) const;

    fs::path m_root;
};

// A repository with workflow/github.yml for acme/widgets, ready for `github sync`.
class GithubRepo : public TempRepo {
  public:
    GithubRepo();

    // A workstream folder with STATUS.md and the four planning documents. Returns its relative path.
    fs::path add_workstream(std::string_view name, std::string_view status = "open") const;
    // A patch file. Returns its relative path.
    fs::path add_patch(std::string_view name, std::string_view status = "open") const;

    FakeGh gh() const { return FakeGh(path()); }
    Result<CommandOutput> sync(commands::GithubSyncArgs args,
                               const github::GithubEnvironment &environment) const;
    Result<CommandOutput> sync(commands::GithubSyncArgs args) const
    {
        return sync(std::move(args), FakeGh::environment());
    }
};

// The text of a status file with the given status.
std::string status_text(std::string_view status, std::string_view summary = "Work in progress");

} // namespace vrw::test

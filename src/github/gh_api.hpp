#pragma once

// GitHub REST calls, each one run of `gh api` with the endpoint, two fixed headers, the method when it is not
// GET and the JSON body on standard input when there is one.

#include "github/issue_link.hpp"
#include "github/issue_response.hpp"
#include "github/repo_slug.hpp"
#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "platform/json.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vrw::github {

// What every call of one sync shares.
struct GhContext {
    fs::path repo_root;     // the working directory of every child
    std::string gh_program; // started as given: a bare name is looked up on PATH
};

// "/repos/{owner}/{name}" with both texts percent-encoded (every byte but ASCII letters, digits, '-', '_' and
// '.'; a text that is exactly "." or ".." encoded whole), so no owner or name can reach another API path.
std::string repo_endpoint(const RepoSlug &repo);

// One call with `method` ("GET", "POST" or "PATCH"), `endpoint` and the body (none when null), read as one
// issue's link. Fails with "Failed to spawn `{program}`.", "Failed to write request body to `{program}`.",
// "Failed to wait for `{program}`." (also when `gh` writes more than any reply of GitHub's: it is killed),
// "GitHub API call failed for `{endpoint}`: {trimmed standard error}" when `gh` exits with another status
// than 0, or "Failed to parse GitHub API response for `{endpoint}`.".
Result<IssueLink> run_gh_api(const GhContext &gh, std::string_view method, std::string_view endpoint,
                             const json::Value *body);

// Creates an issue with the title and text (GitHub makes it open); returns the new issue's link.
Result<IssueLink> create_issue(const GhContext &gh, const RepoSlug &repo, std::string_view title,
                               std::string_view body);

// Sets the issue's title, text and state ("open" or "closed"); returns the link from GitHub's reply.
Result<IssueLink> update_issue(const GhContext &gh, const RepoSlug &repo, std::uint64_t number,
                               std::string_view title, std::string_view body, std::string_view state);

// The sub-issues of the parent issue, in the reply's order (one page, as `gh` returns it).
Result<std::vector<IssueLink>> list_sub_issues(const GhContext &gh, const RepoSlug &repo,
                                               std::uint64_t parent_number);

// Makes the issue with GitHub id `child_id` a sub-issue of the parent issue. The reply must be JSON and is
// dropped.
Status attach_sub_issue(const GhContext &gh, const RepoSlug &repo, std::uint64_t parent_number,
                        std::uint64_t child_id);

} // namespace vrw::github

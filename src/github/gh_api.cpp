/*
 * Runs each GitHub REST request as one `gh api` child process. Endpoints are built from the
 * percent-encoded owner and repository names. call_gh assembles the arguments and standard input,
 * runs the child in the repository root with its output capped, and maps spawn, write, wait and
 * exit failures to messages. The public calls build small JSON bodies and then pass the reply text
 * to the issue-response readers, which wrap any parse failure with the endpoint.
 */
#include "github/gh_api.hpp"

#include "github/messages.hpp"
#include "platform/percent_encoding.hpp"
#include "platform/process.hpp"

#include <nlohmann/json.hpp>
#include <utility>

namespace vrw::github {

namespace {

// The longest reply kept: far above GitHub's longest to these calls, a page of sub-issues that each carry the
// longest issue text GitHub allows, written with every character escaped.
constexpr std::size_t k_reply_limit = std::size_t{64} << 20;

// Only these bytes pass through unencoded. Every other byte is percent-encoded, including '~' and
// every byte at or above 0x80.
bool is_unreserved(unsigned char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == '.';
}

// One path segment of an endpoint. "." and ".." would be resolved as path steps, so they are encoded too.
std::string encode_segment(std::string_view text)
{
    // For "." or ".." the predicate rejects every byte, so each dot is escaped and cannot act as a
    // path step.
    const bool dots_only = text == "." || text == "..";
    std::string out;
    out.reserve(text.size());
    append_percent_encoded(out, text, [dots_only](char c) {
        return is_unreserved(static_cast<unsigned char>(c)) && !dots_only;
    });
    return out;
}

std::string issues_endpoint(const RepoSlug &repo)
{
    return repo_endpoint(repo) + "/issues";
}

std::string issue_endpoint(const RepoSlug &repo, std::uint64_t number)
{
    return issues_endpoint(repo) + "/" + std::to_string(number);
}

std::string sub_issues_endpoint(const RepoSlug &repo, std::uint64_t parent_number)
{
    return issue_endpoint(repo, parent_number) + "/sub_issues";
}

Error process_failure(ProcessError error, std::string_view program)
{
    // Only the spawn and input-writing stages get their own messages; the wait stage breaks out to
    // the message after the switch.
    switch (error.stage) {
    case ProcessError::Stage::spawn:
        return context::failed_to_spawn(std::move(error.cause), program);
    case ProcessError::Stage::write_input:
        return failed_to_write_request_body(std::move(error.cause), program);
    case ProcessError::Stage::wait:
        break;
    }
    return context::failed_to_wait(std::move(error.cause), program);
}

// Runs `gh api` once and returns what it printed on standard output.
Result<std::string> call_gh(const GhContext &gh, std::string_view method, std::string_view endpoint,
                            const json::Value *body)
{
    ProcessRequest request;
    request.argv = {gh.gh_program,
                    "api",
                    std::string(endpoint),
                    "-H",
                    "Accept: application/vnd.github+json",
                    "-H",
                    "X-GitHub-Api-Version: 2022-11-28"};
    // A GET adds no method flag; POST and PATCH pass theirs explicitly.
    if (method != "GET") {
        request.argv.insert(request.argv.end(), {"--method", std::string(method)});
    }
    // With a body, `--input -` makes gh read the request JSON from standard input, which is fed
    // the dumped body as text.
    if (body != nullptr) {
        request.argv.insert(request.argv.end(), {"--input", "-"});
        request.stdin_mode = StdinMode::text;
        request.input = json::dump(*body);
    } else {
        // `gh` may prompt (for authentication, say) when run by hand; leave it the terminal.
        request.stdin_mode = StdinMode::inherit;
    }
    // The child runs in the repository root, and its output is capped at 64 << 20 bytes, which is
    // 67108864 bytes or 64 MiB.
    request.cwd = gh.repo_root;
    request.output_limit = k_reply_limit;
    auto run = run_process(request);
    if (!run) {
        return fail(process_failure(std::move(run.error()), gh.gh_program));
    }
    // A nonzero exit is reported apart from process failures, and its message carries gh's
    // standard error as output_text renders it.
    if (!run->success()) {
        return fail("GitHub API call failed for `" + std::string(endpoint) + "`: " + output_text(run->err));
    }
    return std::move(run->out);
}

// Every member is stored as a JSON string, so a title, body or state is never sent as a number or
// null.
json::Value text_body(std::initializer_list<std::pair<const char *, std::string_view>> members)
{
    json::Value body = json::Value::object();
    for (const auto &[key, value] : members) {
        body[key] = std::string(value);
    }
    return body;
}

} // namespace

// Each text is encoded on its own. For example, owner "a b" and name ".." get the space and both
// dots escaped, so neither can add or climb a path segment.
std::string repo_endpoint(const RepoSlug &repo)
{
    return "/repos/" + encode_segment(repo.owner) + "/" + encode_segment(repo.name);
}

Result<IssueLink> run_gh_api(const GhContext &gh, std::string_view method, std::string_view endpoint,
                             const json::Value *body)
{
    // Process and exit failures pass through unchanged, and only a failure to read the reply is
    // wrapped with the endpoint.
    auto out = call_gh(gh, method, endpoint, body);
    VRW_TRY(out);
    return failed_to_parse_github_response(deserialize_issue_response(*out), endpoint);
}

Result<IssueLink> create_issue(const GhContext &gh, const RepoSlug &repo, std::string_view title,
                               std::string_view body)
{
    const json::Value request = text_body({{"title", title}, {"body", body}});
    return run_gh_api(gh, "POST", issues_endpoint(repo), &request);
}

Result<IssueLink> update_issue(const GhContext &gh, const RepoSlug &repo, std::uint64_t number,
                               std::string_view title, std::string_view body, std::string_view state)
{
    // Every update sends all three members, so the issue follows the item whether or not they changed.
    const json::Value request = text_body({{"title", title}, {"body", body}, {"state", state}});
    return run_gh_api(gh, "PATCH", issue_endpoint(repo, number), &request);
}

Result<std::vector<IssueLink>> list_sub_issues(const GhContext &gh, const RepoSlug &repo,
                                               std::uint64_t parent_number)
{
    const std::string endpoint = sub_issues_endpoint(repo, parent_number);
    auto out = call_gh(gh, "GET", endpoint, nullptr);
    VRW_TRY(out);
    return failed_to_parse_github_response(deserialize_issue_response_list(*out), endpoint);
}

Status attach_sub_issue(const GhContext &gh, const RepoSlug &repo, std::uint64_t parent_number,
                        std::uint64_t child_id)
{
    // The reply is only checked to be JSON and is never read as an issue link, so any JSON value
    // returned counts as success.
    const std::string endpoint = sub_issues_endpoint(repo, parent_number);
    json::Value request = json::Value::object();
    request["sub_issue_id"] = child_id;
    auto out = call_gh(gh, "POST", endpoint, &request);
    VRW_TRY(out);
    auto reply = failed_to_parse_github_response(json::parse(*out), endpoint);
    VRW_TRY(reply);
    return {};
}

} // namespace vrw::github

/*
 * Helpers that drive and inspect a fake `gh` client through files in a state folder under each
 * repository's git directory. The test writes control.json to script a call's exit code and
 * output, to hold calls, or to change how replies look. It reads back calls.jsonl, state.json and
 * marker files that the fake leaves there. Holding a call is a handshake: `hold_call`, then
 * `wait_until_held` for the held-<n> marker, then `release_call` to write release-<n>. GithubRepo
 * builds a repository with GitHub settings and simple items, and runs sync through the command's
 * own entry point.
 */
#include "github/fake_gh.hpp"

#include "commands/github.hpp"

#include <chrono>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace vrw::test {

namespace {

// As the fake client finds it: in the folder a `.git` file names, or in `.git` itself.
fs::path state_dir(const fs::path &root)
{
    // When `.git` is a file, as in a worktree, its "gitdir: " line names the folder. The trailing
    // CR and LF are stripped first so that the path does not end in a newline. An absolute gitdir
    // replaces `root` entirely under `operator/`.
    const fs::path dot_git = root / ".git";
    if (fs::is_regular_file(dot_git)) {
        std::string named = read_file(dot_git).value();
        while (named.ends_with('\n') || named.ends_with('\r')) {
            named.pop_back();
        }
        return root / named.substr(std::string_view("gitdir: ").size()) / "fake-gh";
    }
    return dot_git / "fake-gh";
}

nlohmann::json read_json(const fs::path &file, nlohmann::json fallback)
{
    auto text = read_file(file);
    // A missing file gives the fallback, but a file that holds malformed JSON makes parse throw.
    return text ? nlohmann::json::parse(*text) : fallback;
}

// Two lowercase digits per byte, high nibble first: "\n" (0x0a) becomes "0a". Any bytes, including
// NUL, survive the trip through the JSON control file.
std::string hex(std::string_view bytes)
{
    static constexpr char k_digits[] = "0123456789abcdef";
    std::string out;
    for (const char c : bytes) {
        out += k_digits[static_cast<unsigned char>(c) >> 4];
        out += k_digits[static_cast<unsigned char>(c) & 0xF];
    }
    return out;
}

} // namespace

std::string GhCall::method() const
{
    // Uses the value after the first "--method". If the flag is absent, or is the last argument
    // with nothing after it, the method is GET.
    for (std::size_t i = 0; i + 1 < argv.size(); ++i) {
        if (argv[i] == "--method") {
            return argv[i + 1];
        }
    }
    return "GET";
}

nlohmann::json GhCall::json_body() const
{
    // With no standard input recorded, the result is a null JSON value rather than a parse error.
    return body ? nlohmann::json::parse(*body) : nlohmann::json();
}

std::string FakeGh::program()
{
    return VRW_TESTS_DIR "/github/fake_gh.py";
}

github::GithubEnvironment FakeGh::environment()
{
    return {program(), std::nullopt};
}

std::vector<GhCall> FakeGh::calls() const
{
    std::vector<GhCall> calls;
    // The log is one JSON object per line. A missing file means no call has been logged since the
    // last clear.
    auto text = read_file(state_dir(m_root) / "calls.jsonl");
    if (!text) {
        return calls;
    }
    std::istringstream lines(*text);
    for (std::string line; std::getline(lines, line);) {
        const auto record = nlohmann::json::parse(line);
        GhCall call{record["argv"].get<std::vector<std::string>>(), record["cwd"].get<std::string>(),
                    std::nullopt};
        // A null "stdin" leaves `body` empty, which `json_body` then reports as null.
        if (!record["stdin"].is_null()) {
            call.body = record["stdin"].get<std::string>();
        }
        calls.push_back(std::move(call));
    }
    return calls;
}

void FakeGh::clear_calls() const
{
    // Deleting the log restarts the count, so later `calls()` sizes cover only what ran after this
    // point.
    fs::remove(state_dir(m_root) / "calls.jsonl");
}

nlohmann::json FakeGh::state() const
{
    return read_json(state_dir(m_root) / "state.json", {{"issues", nlohmann::json::object()}});
}

void FakeGh::update_control(const std::function<void(nlohmann::json &)> &change) const
{
    // Read, change, write: earlier scripting survives each update. The state folder is created
    // first, since the fake may not have run yet.
    const fs::path file = state_dir(m_root) / "control.json";
    nlohmann::json control = read_json(file, nlohmann::json::object());
    change(control);
    fs::create_directories(file.parent_path());
    // Throws so that a test stops rather than running against an unscripted fake.
    if (!write_file(file, control.dump())) {
        throw std::runtime_error("cannot write " + file.string());
    }
}

void FakeGh::script_call(int n, int exit, std::string_view out, std::string_view err) const
{
    update_control([&](nlohmann::json &control) {
        // Keys are call numbers as strings. Output and error are hex so that arbitrary bytes fit
        // in JSON.
        control["calls"][std::to_string(n)] = {{"exit", exit}, {"stdout", hex(out)}, {"stderr", hex(err)}};
    });
}

void FakeGh::hold_call(int n) const
{
    // On a missing key, push_back makes "hold" an array of call numbers.
    update_control([&](nlohmann::json &control) { control["hold"].push_back(n); });
}

void FakeGh::wait_until_held(int n) const
{
    const fs::path marker = state_dir(m_root) / ("held-" + std::to_string(n));
    // Polls every 5 ms for the marker and throws after a minute, so a call that never comes fails
    // the test instead of hanging it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (!fs::exists(marker)) {
        if (std::chrono::steady_clock::now() > deadline) {
            throw std::runtime_error("call " + std::to_string(n) + " never came");
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void FakeGh::release_call(int n) const
{
    fs::create_directories(state_dir(m_root));
    if (!write_file(state_dir(m_root) / ("release-" + std::to_string(n)), "")) {
        throw std::runtime_error("cannot release call " + std::to_string(n));
    }
}

int FakeGh::held_process(int n) const
{
    // Reads the held marker's text as an integer. `value()` throws when the marker is absent, and
    // `stoi` throws on text that is not a number.
    return std::stoi(read_file(state_dir(m_root) / ("held-" + std::to_string(n))).value());
}

void FakeGh::write_without_end() const
{
    update_control([](nlohmann::json &control) { control["endless"] = true; });
}

int FakeGh::endless_process() const
{
    // Same as `held_process`, but for the endless-pid file.
    return std::stoi(read_file(state_dir(m_root) / "endless-pid").value());
}

void FakeGh::delay_creates() const
{
    update_control([](nlohmann::json &control) { control["create_delay"] = 0.1; });
}

void FakeGh::reply_as_arrays() const
{
    update_control([](nlohmann::json &control) { control["array_form"] = true; });
}

std::string status_text(std::string_view status, std::string_view summary)
{
    // The summary goes in unquoted, and the updated date is fixed, so expected lines can be
    // written out in full.
    return "---\nstatus: " + std::string(status) + "\nsummary: " + std::string(summary) +
           "\nupdated: 2024-05-01\n---\n\n# Status\n";
}

GithubRepo::GithubRepo()
{
    // Sync is on for the acme/widgets slug, with automatic sync off.
    write(path(), "workflow/github.yml",
          "enabled: true\nrepo: acme/widgets\nauto_sync:\n  enabled: false\n  mode: changed\n");
}

fs::path GithubRepo::add_workstream(std::string_view name, std::string_view status) const
{
    // Returns the folder relative to the repository root, next to a STATUS.md and four small
    // documents.
    const fs::path folder = fs::path("workflow/workstreams") / name;
    write(path(), folder / "STATUS.md", status_text(status));
    for (const char *file : {"spec.md", "ux.md", "plan.md", "tasks.md"}) {
        write(path(), folder / file, "# " + std::string(file) + " of " + std::string(name) + "\n\n\n");
    }
    return folder;
}

fs::path GithubRepo::add_patch(std::string_view name, std::string_view status) const
{
    const fs::path file = fs::path("workflow/patches") / (std::string(name) + ".md");
    write(path(), file, status_text(status) + "Fix the typo.\n");
    return file;
}

Result<CommandOutput> GithubRepo::sync(commands::GithubSyncArgs args,
                                       const github::GithubEnvironment &environment) const
{
    // The environment's program is what gets spawned, so passing the fake here routes every client
    // call through it.
    return commands::run_github(test::place({}, path()), commands::GithubArgs{std::move(args)}, environment);
}

} // namespace vrw::test

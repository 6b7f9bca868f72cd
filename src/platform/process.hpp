#pragma once

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vrw {

// The most output a child may write unless its request says otherwise: far above what the git calls print,
// `git diff --name-only` of a huge repository included.
inline constexpr std::size_t k_default_output_limit = std::size_t{256} << 20;

// What the child's standard input is: ours, /dev/null, or a pipe fed `ProcessRequest::input` and then closed.
enum class StdinMode { inherit, closed, text };

// One program to run. `argv[0]` is looked up on PATH; no shell is involved.
struct ProcessRequest {
    std::vector<std::string> argv;
    // The child's working directory; empty for ours.
    fs::path cwd;
    StdinMode stdin_mode = StdinMode::closed;
    // Written in full to the child's standard input when `stdin_mode` is `text`.
    std::string input;
    // Changes to the inherited environment: "NAME=value" sets a variable, a bare "NAME" removes it.
    std::vector<std::string> env;
    // The most bytes of standard output and standard error, together, that the run keeps. A child that
    // writes more is killed and the run fails at the `wait` stage, so that one which never stops writing
    // cannot fill the memory.
    std::size_t output_limit = k_default_output_limit;
};

// How the child ended, and everything it wrote to standard output and standard error.
struct ProcessResult {
    // The exit status when the child exited, -1 when a signal ended it.
    int exit_code = -1;
    // The signal that ended the child, 0 when it exited.
    int signal = 0;
    std::string out;
    std::string err;

    bool success() const { return signal == 0 && exit_code == 0; }
};

// Why a run failed, with the operating system's error as the cause; callers attach their own context message.
struct ProcessError {
    enum class Stage {
        spawn,       // the program could not be started (not found, not executable, bad working directory)
        write_input, // the input could not be written (EPIPE: the child ended without reading it all)
        wait,        // the output could not be collected or passed the limit, or the child not waited for
    } stage;
    Error cause;
};

// Starts the program, feeds its input, collects both outputs while draining them together (so neither pipe
// can fill up and stall the child) and waits for it to end. A started child is always waited for, also when a
// later stage fails; one whose output cannot be collected, or would pass the request's limit, is killed
// (SIGKILL) first. SIGPIPE is ignored in our process while the input is written; the child gets the default.
std::expected<ProcessResult, ProcessError> run_process(const ProcessRequest &request);

// What a child wrote, as text for a message: each ill-formed UTF-8 sequence replaced by U+FFFD, and the
// white space at either end removed.
std::string output_text(std::string_view bytes);

// The run's outcome with the failure's stage dropped, for callers that report every stage with one message.
inline Result<ProcessResult> without_stage(std::expected<ProcessResult, ProcessError> run)
{
    if (!run) {
        return std::unexpected(std::move(run.error().cause));
    }
    return std::move(*run);
}

} // namespace vrw

#pragma once

#include "platform/error.hpp"
#include "platform/filesystem.hpp"

#include <expected>
#include <string>
#include <utility>
#include <vector>

namespace vrw {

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
        wait,        // the child's output could not be collected or the child not waited for
    } stage;
    Error cause;
};

// Starts the program, feeds its input, collects both outputs while draining them together (so neither pipe
// can fill up and stall the child) and waits for it to end. A started child is always waited for, also when a
// later stage fails. SIGPIPE is ignored in our process while the input is written; the child gets the
// default.
std::expected<ProcessResult, ProcessError> run_process(const ProcessRequest &request);

// The run's outcome with the failure's stage dropped, for callers that report every stage with one message.
inline Result<ProcessResult> without_stage(std::expected<ProcessResult, ProcessError> run)
{
    if (!run) {
        return std::unexpected(std::move(run.error().cause));
    }
    return std::move(*run);
}

} // namespace vrw

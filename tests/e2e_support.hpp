#pragma once

#include "platform/filesystem.hpp"

#include <sys/types.h>
#include <termios.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vrw::test {

struct Run {
    int status;
    std::string out;
    std::string err;
};

// Runs the built `vrw` (or `varnel-workflow` with `long_name`) with `args` in `cwd`.
Run run_vrw(const std::vector<std::string> &args, const fs::path &cwd, bool long_name = false);

// Starts the built `vrw` with `args` in `cwd` and returns at once with its process id (-1 when it could not
// be started), for a test that kills it and waits for it. Its standard output and error go to /dev/null; its
// environment is ours with `env` ("NAME=value") added and the sanitizers' leak check off (a killed run never
// reaches it, and a finished one would spend most of its time there); SIGINT and SIGTERM have their default
// action, also where the test runs with them ignored (started in the background by a shell).
pid_t spawn_vrw(const std::vector<std::string> &args, const fs::path &cwd,
                const std::vector<std::string> &env = {});

// The built `vrw` run with `args` in `cwd` on a pseudo-terminal of `width` by `height` that is its standard
// input, output and error, as a shell with job control runs a command: in a process group of its own (so
// that SIGTSTP stops it), with the signals a shell resets at their defaults. `argv0`, when given, is the
// program name it is started under (as `exec -a` gives one); else the path of the built program. What it
// writes is collected while the test waits; the process is killed and reaped at destruction if it still runs.
class TerminalRun {
  public:
    TerminalRun(const std::vector<std::string> &args, const fs::path &cwd, int width = 80, int height = 24,
                const std::optional<std::string> &argv0 = std::nullopt);
    ~TerminalRun();
    TerminalRun(const TerminalRun &) = delete;
    TerminalRun &operator=(const TerminalRun &) = delete;

    pid_t pid() const { return m_pid; }
    // Everything the program wrote so far, as the controller side reads it (line feeds become CR LF unless
    // the program turned output processing off).
    const std::string &output() const { return m_output; }
    // The terminal side's settings now.
    termios settings() const;
    // Writes `bytes` as typed keys.
    void type(std::string_view bytes) const;
    // Collects output until `condition` holds; false when it still does not after ten seconds.
    bool wait_until(const std::function<bool()> &condition);
    // True when the program is stopped (by SIGTSTP, say), false while it runs or after it ended.
    bool stopped();
    // Collects output until the program ends and its output is read whole; its wait status, or -1 when it
    // has not ended within ten seconds.
    int wait();

  private:
    // Reads what the controller holds, waiting at most `timeout` for the first bytes; false at its end.
    bool collect(std::chrono::milliseconds timeout);

    int m_controller = -1;
    std::string m_terminal_name;
    pid_t m_pid = -1;
    int m_wait_status = -1;
    bool m_stopped = false;
    std::string m_output;
};

} // namespace vrw::test

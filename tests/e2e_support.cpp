/*
 * Starts the built vrw binary for end-to-end tests in three ways. run_vrw runs it to completion
 * through run_process and returns the exit code and captured output. spawn_vrw launches it in the
 * background with output discarded and leak checking off, and returns its pid. TerminalRun runs it
 * on a pseudo-terminal so tests can type input, read output and track stop, continue and exit.
 * TerminalRun's collect, stopped and wait share m_output and m_wait_status, where -1 means the
 * child is not yet reaped, and the destructor kills and reaps any child still unreaped.
 */
#include "e2e_support.hpp"

#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

// The current process environment, used to build spawn_vrw's environment and passed as-is to the
// pseudo-terminal child.
extern char **environ;

namespace vrw::test {

namespace {

// Copies the environment with ASAN_OPTIONS moved to the end and detect_leaks=0 appended. For
// example, ASAN_OPTIONS=halt_on_error=1 becomes ASAN_OPTIONS=halt_on_error=1:detect_leaks=0; if
// the variable is absent, ASAN_OPTIONS=detect_leaks=0 is added.
std::vector<std::string> environment_without_leak_check()
{
    std::vector<std::string> variables;
    std::string asan_options = "ASAN_OPTIONS=detect_leaks=0";
    for (char **variable = environ; *variable != nullptr; ++variable) {
        const std::string_view text = *variable;
        if (text.starts_with("ASAN_OPTIONS=")) {
            asan_options = std::string(text) + ":detect_leaks=0";
        } else {
            variables.emplace_back(text);
        }
    }
    variables.push_back(std::move(asan_options));
    return variables;
}

} // namespace

Run run_vrw(const std::vector<std::string> &args, const fs::path &cwd, bool long_name)
{
    ProcessRequest request;
    // long_name picks VRW_LONG_BINARY instead, and the chosen path becomes argv[0].
    request.argv.push_back(long_name ? VRW_LONG_BINARY : VRW_BINARY);
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.cwd = cwd;
    auto result = run_process(request);
    // Only a failure to start is thrown; a nonzero exit code is returned like any other.
    if (!result) {
        throw std::runtime_error("could not run vrw: " + result.error().cause.message());
    }
    return {result->exit_code, std::move(result->out), std::move(result->err)};
}

pid_t spawn_vrw(const std::vector<std::string> &args, const fs::path &cwd,
                const std::vector<std::string> &env)
{
    // Built once on the first call. Static storage keeps the strings alive for as long as the char
    // pointers taken from them below.
    static const std::vector<std::string> base_environment = environment_without_leak_check();
    std::vector<char *> environment;
    for (const std::string &variable : base_environment) {
        environment.push_back(const_cast<char *>(variable.c_str()));
    }
    // Extra variables are appended after the base ones; entries with the same name are not
    // removed.
    for (const std::string &variable : env) {
        environment.push_back(const_cast<char *>(variable.c_str()));
    }
    environment.push_back(nullptr);

    // argv_text owns the argument strings, and argv holds pointers into them, so it must not
    // outlive argv_text.
    std::vector<std::string> argv_text{VRW_BINARY};
    argv_text.insert(argv_text.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &arg : argv_text) {
        argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    // The child changes into cwd before exec, and its stdout and stderr go to /dev/null, so
    // nothing has to be read from it.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // SIGINT and SIGTERM get default dispositions in the child, because an ignored disposition
    // would otherwise be inherited across exec.
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns its error number instead of setting errno, and a failed spawn yields -1
    // here rather than an exception.
    return spawned == 0 ? pid : -1;
}

TerminalRun::TerminalRun(const std::vector<std::string> &args, const fs::path &cwd, int width, int height,
                         const std::optional<std::string> &argv0)
{
    // The child sees a terminal of width columns and height rows.
    winsize size{};
    size.ws_col = static_cast<unsigned short>(width);
    size.ws_row = static_cast<unsigned short>(height);
    int terminal = -1;
    if (openpty(&m_controller, &terminal, nullptr, nullptr, &size) != 0) {
        throw std::runtime_error("no pseudo-terminal");
    }
    // Both descriptors are marked close-on-exec so they do not pass through exec. The child's
    // standard streams are dup2 copies, which do not keep that flag.
    const Fd terminal_fd(terminal);
    ::fcntl(m_controller, F_SETFD, FD_CLOEXEC);
    ::fcntl(terminal, F_SETFD, FD_CLOEXEC);
    // The terminal side's name is kept so settings() can reopen it later.
    m_terminal_name = ::ptsname(m_controller);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The terminal side becomes the child's stdin, stdout and stderr.
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        posix_spawn_file_actions_adddup2(&actions, terminal, fd);
    }
    posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    // These signals get default dispositions and the signal mask is cleared, so the child can be
    // stopped, continued and resized even if the test process ignores or blocks these signals.
    for (const int signal :
         {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGPIPE, SIGTSTP, SIGTTIN, SIGTTOU, SIGCONT, SIGWINCH, SIGCHLD}) {
        sigaddset(&defaults, signal);
    }
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    // Process group 0 puts the child in a new group whose id is its own pid.
    posix_spawnattr_setpgroup(&attributes, 0);
    posix_spawnattr_setflags(&attributes,
                             POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // argv0 changes only the program name the child sees; the executable is always VRW_BINARY.
    std::vector<std::string> words = {argv0.value_or(VRW_BINARY)};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &word : words) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    const int spawned = posix_spawn(&m_pid, VRW_BINARY, &actions, &attributes, argv.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // The controller is closed here because a destructor does not run for a constructor that
    // throws.
    if (spawned != 0) {
        ::close(m_controller);
        throw std::runtime_error("could not start vrw");
    }
}

TerminalRun::~TerminalRun()
{
    // A child not yet reaped is killed and waited for, retrying on EINTR, so no running vrw or
    // zombie outlives the object.
    if (m_wait_status == -1) {
        ::kill(m_pid, SIGKILL);
        while (::waitpid(m_pid, nullptr, 0) == -1 && errno == EINTR) {
        }
    }
    ::close(m_controller);
}

// Opens the terminal side by name on each call, without making it the controlling terminal, and
// reads its current termios settings.
termios TerminalRun::settings() const
{
    termios settings{};
    const Fd terminal(::open(m_terminal_name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
    if (!terminal.is_open() || tcgetattr(terminal.get(), &settings) != 0) {
        throw std::runtime_error("cannot read the settings of " + m_terminal_name);
    }
    return settings;
}

void TerminalRun::type(std::string_view bytes) const
{
    // Throws if the bytes could not all be written to the controller.
    if (!write_all(m_controller, bytes)) {
        throw std::runtime_error("cannot type on " + m_terminal_name);
    }
}

// Waits up to timeout for the first bytes, then drains with zero-wait polls. For example,
// collect(20ms) with 5000 bytes ready reads 4096, then 904, then a poll returns 0 and the call
// returns true. It returns false once read reports end or an error.
bool TerminalRun::collect(std::chrono::milliseconds timeout)
{
    pollfd ready{m_controller, POLLIN, 0};
    int wait_ms = static_cast<int>(timeout.count());
    while (::poll(&ready, 1, wait_ms) == 1) {
        char bytes[4096];
        const ssize_t count = ::read(m_controller, bytes, sizeof bytes);
        // An interrupted read retries, polling again with the current wait.
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count <= 0) {
            return false; // every copy of the terminal side is closed (EIO): the program has ended
        }
        m_output.append(bytes, static_cast<std::size_t>(count));
        // Once data has arrived, later polls do not wait, so the call returns as soon as pending
        // output is drained.
        wait_ms = 0;
    }
    return true;
}

bool TerminalRun::wait_until(const std::function<bool()> &condition)
{
    // Gives up after ten seconds, collecting output in 20 ms steps between checks of the
    // condition.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        collect(std::chrono::milliseconds(20));
    }
    return true;
}

// A non-blocking waitpid that also reports stops and continues. The first time the child ends it
// records the status in m_wait_status, and from then on it returns false without calling waitpid.
bool TerminalRun::stopped()
{
    if (m_wait_status != -1) {
        return false;
    }
    int status = 0;
    if (::waitpid(m_pid, &status, WNOHANG | WUNTRACED | WCONTINUED) == m_pid) {
        if (WIFSTOPPED(status)) {
            m_stopped = true;
        } else if (WIFCONTINUED(status)) {
            m_stopped = false;
        } else {
            m_wait_status = status;
            m_stopped = false;
        }
    }
    return m_stopped;
}

// Waits, within the ten-second limit, for both the child's exit and the end of its terminal
// output, so no late output is lost. It returns the raw wait status, or -1 if the output had not
// ended by then.
int TerminalRun::wait()
{
    bool output_ended = false;
    wait_until([&] {
        stopped();
        // Once the end of output has been seen, collect is not called again.
        output_ended = output_ended || !collect(std::chrono::milliseconds(0));
        return m_wait_status != -1 && output_ended;
    });
    return output_ended ? m_wait_status : -1;
}

} // namespace vrw::test

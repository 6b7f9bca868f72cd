#include "platform/process.hpp"

#include "platform/fd.hpp"
#include "platform/unicode.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string_view>
#include <utility>

extern char **environ;

namespace vrw {

namespace {

struct Pipe {
    Fd read;
    Fd write;
};

// A pipe whose ends are closed in the child on exec; the spawn's dup2 gives the child its own copies.
bool open_pipe(Pipe &pipe)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        return false;
    }
    pipe.read.reset(fds[0]);
    pipe.write.reset(fds[1]);
    return true;
}

class FileActions {
  public:
    FileActions() { m_rc = ::posix_spawn_file_actions_init(&m_actions); }
    ~FileActions()
    {
        if (m_rc == 0) {
            ::posix_spawn_file_actions_destroy(&m_actions);
        }
    }
    FileActions(const FileActions &) = delete;
    FileActions &operator=(const FileActions &) = delete;

    int init_result() const { return m_rc; }
    posix_spawn_file_actions_t *get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions{};
    int m_rc = 0;
};

class SpawnAttributes {
  public:
    SpawnAttributes() { m_rc = ::posix_spawnattr_init(&m_attributes); }
    ~SpawnAttributes()
    {
        if (m_rc == 0) {
            ::posix_spawnattr_destroy(&m_attributes);
        }
    }
    SpawnAttributes(const SpawnAttributes &) = delete;
    SpawnAttributes &operator=(const SpawnAttributes &) = delete;

    int init_result() const { return m_rc; }
    posix_spawnattr_t *get() { return &m_attributes; }

  private:
    posix_spawnattr_t m_attributes{};
    int m_rc = 0;
};

// While alive, a write to a pipe whose reader has gone fails with EPIPE instead of ending our process.
class SigpipeIgnored {
  public:
    SigpipeIgnored()
    {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        m_active = ::sigaction(SIGPIPE, &ignore, &m_previous) == 0;
    }
    ~SigpipeIgnored()
    {
        if (m_active) {
            ::sigaction(SIGPIPE, &m_previous, nullptr);
        }
    }
    SigpipeIgnored(const SigpipeIgnored &) = delete;
    SigpipeIgnored &operator=(const SigpipeIgnored &) = delete;

  private:
    struct sigaction m_previous {};
    bool m_active = false;
};

std::string_view variable_name(std::string_view entry)
{
    return entry.substr(0, entry.find('='));
}

// Our environment with the request's changes applied.
std::vector<std::string> child_environment(const std::vector<std::string> &changes)
{
    std::vector<std::string> env;
    for (char **entry = environ; *entry != nullptr; ++entry) {
        env.emplace_back(*entry);
    }
    for (const std::string &change : changes) {
        const std::string_view name = variable_name(change);
        std::erase_if(env, [&](const std::string &entry) { return variable_name(entry) == name; });
        if (name.size() < change.size()) {
            env.push_back(change);
        }
    }
    return env;
}

std::vector<char *> pointers_to(std::vector<std::string> &strings)
{
    std::vector<char *> pointers;
    pointers.reserve(strings.size() + 1);
    for (std::string &text : strings) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    return pointers;
}

std::size_t kept(const ProcessResult &result)
{
    return result.out.size() + result.err.size();
}

std::unexpected<ProcessError> failure(ProcessError::Stage stage, int err)
{
    return std::unexpected(ProcessError{stage, Error::from_errno(err)});
}

// Appends what is ready on `fd` to `sink`, at most one byte more than the `room` left, so that output past
// the room shows; closes `fd` at end of file. False with errno set on a read error.
bool drain(Fd &fd, std::string &sink, std::size_t room)
{
    char buffer[65536];
    const ssize_t n = ::read(fd.get(), buffer, room < sizeof buffer ? room + 1 : sizeof buffer);
    if (n < 0) {
        return errno == EINTR || errno == EAGAIN;
    }
    if (n == 0) {
        fd.reset();
    } else {
        sink.append(buffer, static_cast<std::size_t>(n));
    }
    return true;
}

// Feeds `input` to the child and collects both outputs until all three pipes are closed, or until together
// they pass `limit` bytes. A failed write ends only the input: the outputs are still collected, and the write
// failure is reported after that.
std::optional<ProcessError> exchange(Fd &in, Fd &out, Fd &err, std::string_view input, std::size_t limit,
                                     ProcessResult &result)
{
    std::optional<ProcessError> write_failure;
    if (in.is_open() && input.empty()) {
        in.reset();
    }
    if (in.is_open() && ::fcntl(in.get(), F_SETFL, O_NONBLOCK) != 0) {
        write_failure = ProcessError{ProcessError::Stage::write_input, Error::from_errno(errno)};
        in.reset();
    }
    while (in.is_open() || out.is_open() || err.is_open()) {
        // poll skips negative descriptors, so closed pipes simply drop out.
        pollfd fds[3] = {{out.get(), POLLIN, 0}, {err.get(), POLLIN, 0}, {in.get(), POLLOUT, 0}};
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return ProcessError{ProcessError::Stage::wait, Error::from_errno(errno)};
        }
        if (fds[0].revents != 0 && !drain(out, result.out, limit - kept(result))) {
            return ProcessError{ProcessError::Stage::wait, Error::from_errno(errno)};
        }
        if (kept(result) <= limit && fds[1].revents != 0 && !drain(err, result.err, limit - kept(result))) {
            return ProcessError{ProcessError::Stage::wait, Error::from_errno(errno)};
        }
        if (kept(result) > limit) {
            return ProcessError{ProcessError::Stage::wait,
                                Error("output longer than " + std::to_string(limit) + " bytes")};
        }
        if (fds[2].revents != 0) {
            const ssize_t n = ::write(in.get(), input.data(), input.size());
            if (n < 0) {
                if (errno != EINTR && errno != EAGAIN) {
                    write_failure = ProcessError{ProcessError::Stage::write_input, Error::from_errno(errno)};
                    in.reset();
                }
            } else {
                input.remove_prefix(static_cast<std::size_t>(n));
                if (input.empty()) {
                    in.reset(); // end of input for the child
                }
            }
        }
    }
    return write_failure;
}

} // namespace

std::expected<ProcessResult, ProcessError> run_process(const ProcessRequest &request)
{
    using Stage = ProcessError::Stage;
    if (request.argv.empty()) {
        return failure(Stage::spawn, EINVAL);
    }
    const bool feed_input = request.stdin_mode == StdinMode::text;
    Pipe out;
    Pipe err;
    Pipe in;
    if (!open_pipe(out) || !open_pipe(err) || (feed_input && !open_pipe(in))) {
        return failure(Stage::spawn, errno);
    }

    FileActions actions;
    SpawnAttributes attributes;
    if (actions.init_result() != 0) {
        return failure(Stage::spawn, actions.init_result());
    }
    if (attributes.init_result() != 0) {
        return failure(Stage::spawn, attributes.init_result());
    }
    int rc = 0;
    if (feed_input) {
        rc = ::posix_spawn_file_actions_adddup2(actions.get(), in.read.get(), STDIN_FILENO);
    } else if (request.stdin_mode == StdinMode::closed) {
        rc = ::posix_spawn_file_actions_addopen(actions.get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    }
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_adddup2(actions.get(), out.write.get(), STDOUT_FILENO);
    }
    if (rc == 0) {
        rc = ::posix_spawn_file_actions_adddup2(actions.get(), err.write.get(), STDERR_FILENO);
    }
    if (rc == 0 && !request.cwd.empty()) {
        rc = ::posix_spawn_file_actions_addchdir_np(actions.get(), request.cwd.c_str());
    }
    // An ignored SIGPIPE would survive exec; the child gets the default back.
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    if (rc == 0) {
        rc = ::posix_spawnattr_setsigdefault(attributes.get(), &defaults);
    }
    if (rc == 0) {
        rc = ::posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGDEF);
    }
    if (rc != 0) {
        return failure(Stage::spawn, rc);
    }

    std::vector<std::string> args = request.argv;
    std::vector<char *> argv = pointers_to(args);
    std::vector<std::string> env_strings;
    std::vector<char *> env_pointers;
    char **envp = environ;
    if (!request.env.empty()) {
        env_strings = child_environment(request.env);
        env_pointers = pointers_to(env_strings);
        envp = env_pointers.data();
    }

    std::optional<SigpipeIgnored> sigpipe_ignored;
    if (feed_input) {
        sigpipe_ignored.emplace();
    }
    pid_t pid = 0;
    rc = ::posix_spawnp(&pid, argv[0], actions.get(), attributes.get(), argv.data(), envp);
    if (rc != 0) {
        return failure(Stage::spawn, rc);
    }
    // Our copies of the child's ends must go, or the outputs would never reach end of file.
    out.write.reset();
    err.write.reset();
    in.read.reset();

    ProcessResult result;
    std::optional<ProcessError> problem =
        exchange(in.write, out.read, err.read, request.input, request.output_limit, result);
    if (problem && problem->stage == Stage::wait) {
        // Its output is lost either way, and it might never end by itself (one deaf to EPIPE writes on).
        ::kill(pid, SIGKILL);
    }
    // A child still writing after a failed read sees EPIPE instead of waiting for us forever.
    in.write.reset();
    out.read.reset();
    err.read.reset();

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            return failure(Stage::wait, errno);
        }
    }
    if (problem) {
        return std::unexpected(std::move(*problem));
    }
    if (WIFSIGNALED(status)) {
        result.signal = WTERMSIG(status);
    } else {
        result.exit_code = WEXITSTATUS(status);
    }
    return result;
}

std::string output_text(std::string_view bytes)
{
    return std::string(unicode::trim_white_space(unicode::lossy_utf8(bytes)));
}

} // namespace vrw

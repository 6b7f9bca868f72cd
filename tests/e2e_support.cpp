#include "e2e_support.hpp"

#include "platform/process.hpp"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

#include <stdexcept>

extern char **environ;

namespace vrw::test {

namespace {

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
    request.argv.push_back(long_name ? VRW_LONG_BINARY : VRW_BINARY);
    request.argv.insert(request.argv.end(), args.begin(), args.end());
    request.cwd = cwd;
    auto result = run_process(request);
    if (!result) {
        throw std::runtime_error("could not run vrw: " + result.error().cause.message());
    }
    return {result->exit_code, std::move(result->out), std::move(result->err)};
}

pid_t spawn_vrw(const std::vector<std::string> &args, const fs::path &cwd,
                const std::vector<std::string> &env)
{
    static const std::vector<std::string> base_environment = environment_without_leak_check();
    std::vector<char *> environment;
    for (const std::string &variable : base_environment) {
        environment.push_back(const_cast<char *>(variable.c_str()));
    }
    for (const std::string &variable : env) {
        environment.push_back(const_cast<char *>(variable.c_str()));
    }
    environment.push_back(nullptr);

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
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGTERM);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), environment.data());
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    return spawned == 0 ? pid : -1;
}

} // namespace vrw::test

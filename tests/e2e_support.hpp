#pragma once

#include "platform/filesystem.hpp"

#include <sys/types.h>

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

} // namespace vrw::test

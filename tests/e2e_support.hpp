#pragma once

#include "platform/filesystem.hpp"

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

} // namespace vrw::test

#pragma once

// Running git in a work tree: the one way the program starts git.

#include "platform/error.hpp"
#include "platform/filesystem.hpp"
#include "platform/process.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace vrw {

// The git program, looked up on PATH.
inline constexpr std::string_view k_git_program = "git";

// Runs `program` (git, or a stand-in for it) with `args` in the work tree at `root`, its standard input
// closed and its output bound by `k_default_output_limit`, and returns how it ended and what it wrote; a git
// that exits with a failure is a result, not an error. Fails with the operating system's reason when git
// could not be started or its output not collected; callers attach their own context message.
Result<ProcessResult> run_git(const fs::path &root, std::vector<std::string> args,
                              std::string_view program = k_git_program);

} // namespace vrw

/*
 * Starts `program` with `args` as its arguments, running in the work tree `root`, and returns the
 * process result.
 */
#include "platform/git.hpp"

#include <utility>

namespace vrw {

Result<ProcessResult> run_git(const fs::path &root, std::vector<std::string> args, std::string_view program)
{
    ProcessRequest request;
    request.argv.reserve(args.size() + 1);
    // The program name goes first as argv[0]; the by-value `args` are then moved in, not copied.
    request.argv.emplace_back(program);
    for (std::string &arg : args) {
        request.argv.push_back(std::move(arg));
    }
    request.cwd = root;
    return without_stage(run_process(request));
}

} // namespace vrw

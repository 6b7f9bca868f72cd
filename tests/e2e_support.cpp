#include "e2e_support.hpp"

#include "platform/process.hpp"

#include <stdexcept>

namespace vrw::test {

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

} // namespace vrw::test

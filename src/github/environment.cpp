/*
 * Builds the GitHub environment from two process variables, taking each one only when it is set
 * and is valid UTF-8.
 */
#include "github/environment.hpp"

#include "platform/unicode.hpp"

#include <cstdlib>

namespace vrw::github {

namespace {

std::optional<std::string> utf8_variable(const char *name)
{
    const char *value = std::getenv(name);
    if (value == nullptr || !unicode::is_valid_utf8(value)) {
        return std::nullopt;
    }
    return std::string(value);
}

} // namespace

GithubEnvironment read_github_environment()
{
    GithubEnvironment environment;
    // An unset or non-UTF-8 value keeps the default "gh", while an empty but valid value replaces
    // it.
    if (auto program = utf8_variable("VARNEL_WORKFLOW_GH_BIN")) {
        environment.gh_program = std::move(*program);
    }
    environment.event_path = utf8_variable("GITHUB_EVENT_PATH");
    return environment;
}

} // namespace vrw::github

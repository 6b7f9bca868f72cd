#pragma once

// The environment variables that GitHub mirroring reads, read once at the command's start so that the code
// below takes them as plain values (and tests can fill them in directly).

#include <optional>
#include <string>

namespace vrw::github {

struct GithubEnvironment {
    // VARNEL_WORKFLOW_GH_BIN when it is set to UTF-8 text, even empty; otherwise "gh".
    std::string gh_program = "gh";
    // GITHUB_EVENT_PATH when it is set to UTF-8 text: the GitHub Actions event payload.
    std::optional<std::string> event_path;
};

GithubEnvironment read_github_environment();

} // namespace vrw::github

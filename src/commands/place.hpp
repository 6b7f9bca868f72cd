#pragma once

// Where a command runs, as every command handler receives it.

#include "platform/filesystem.hpp"

#include <string_view>

namespace vrw::commands {

// Where a command runs: the current directory, the program's name in messages, and the repository root that
// the dispatcher found (empty when the command needs none).
struct CommandPlace {
    fs::path cwd;
    std::string_view program_name;
    fs::path root;
};

} // namespace vrw::commands

#pragma once

#include <string>
#include <vector>

namespace vrw {

// The lines a successful command prints, each without a line end.
using CommandOutput = std::vector<std::string>;

} // namespace vrw

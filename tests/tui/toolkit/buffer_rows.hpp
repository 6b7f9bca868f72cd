#pragma once

#include "tui/toolkit/buffer.hpp"

#include <string>
#include <vector>

namespace vrw::tui::test {

// The symbols of each row of `buffer`, joined (the second half of a wide character adds nothing).
std::vector<std::string> rows(const Buffer &buffer);

} // namespace vrw::tui::test

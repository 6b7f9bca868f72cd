#pragma once

// The wall clock, as the program's files record it.

#include <string>

namespace vrw {

// Today's date in UTC as YYYY-MM-DD.
std::string today_string();

} // namespace vrw

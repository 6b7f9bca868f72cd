/*
 * Formats the current time as a UTC date, YYYY-MM-DD.
 */
#include "platform/clock.hpp"

#include <ctime>

namespace vrw {

std::string today_string()
{
    const std::time_t now = std::time(nullptr);
    std::tm utc{};
    ::gmtime_r(&now, &utc);
    // Ten characters plus terminator fit in sixteen.
    char buffer[16];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &utc);
    return buffer;
}

} // namespace vrw

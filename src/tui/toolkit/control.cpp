/*
 * `RawMode` records the found settings and the enabled flag only after the raw settings were
 * applied, so a failed `enable` changes nothing.
 */
#include "tui/toolkit/control.hpp"

#include <cerrno>

namespace vrw::tui {

Status RawMode::enable()
{
    if (m_enabled) {
        return {};
    }
    termios saved{};
    if (tcgetattr(m_fd, &saved) != 0) {
        return fail(Error::from_errno(errno));
    }
    termios raw = saved;
    cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(m_fd, TCSANOW, &raw) != 0) {
        return fail(Error::from_errno(errno));
    }
    m_saved = saved;
    m_enabled = true;
    return {};
}

Status RawMode::disable()
{
    if (!m_enabled) {
        return {};
    }
    if (tcsetattr(m_fd, TCSANOW, &m_saved) != 0) {
        return fail(Error::from_errno(errno));
    }
    // On failure the flag stays set, so `disable` can be called again.
    m_enabled = false;
    return {};
}

} // namespace vrw::tui

#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

namespace vrw::tui::test {

// A pseudo-terminal pair: tests work on its terminal side and read what was written there from the
// controller.
class PseudoTerminal {
  public:
    PseudoTerminal()
    {
        m_controller = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (m_controller >= 0 && grantpt(m_controller) == 0 && unlockpt(m_controller) == 0) {
            m_terminal = open(ptsname(m_controller), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
    }
    ~PseudoTerminal()
    {
        ::close(m_terminal);
        ::close(m_controller);
    }
    PseudoTerminal(const PseudoTerminal &) = delete;
    PseudoTerminal &operator=(const PseudoTerminal &) = delete;

    int terminal() const { return m_terminal; }
    int controller() const { return m_controller; }

  private:
    int m_controller = -1;
    int m_terminal = -1;
};

} // namespace vrw::tui::test

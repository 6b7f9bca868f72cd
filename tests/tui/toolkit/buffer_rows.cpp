/*
 * Flattens a Buffer into one UTF-8 string per row, in top-to-bottom order, so tests can compare
 * whole screens as text.
 */
#include "tui/toolkit/buffer_rows.hpp"

namespace vrw::tui::test {

std::vector<std::string> rows(const Buffer &buffer)
{
    std::vector<std::string> out;
    const Rect area = buffer.area();
    for (int y = area.top(); y < area.bottom(); ++y) {
        std::string row;
        for (int x = area.left(); x < area.right(); ++x) {
            row += buffer.cell(x, y).symbol;
        }
        out.push_back(std::move(row));
    }
    return out;
}

} // namespace vrw::tui::test

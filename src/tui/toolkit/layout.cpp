/*
 * Computes the part sizes along one axis, then places the parts back to back from the area's
 * origin.
 */
#include "tui/toolkit/layout.hpp"

#include <algorithm>

namespace vrw::tui {

std::vector<Rect> split(Rect area, Direction direction, std::span<const Constraint> constraints)
{
    // A negative height or width counts as no room.
    const int total = std::max(direction == Direction::vertical ? area.height : area.width, 0);
    std::vector<int> sizes(constraints.size(), 0);
    int left = total;
    std::size_t minimums = 0;
    // Lengths are served before minimums, wherever they appear in the list.
    for (const Constraint::Kind round : {Constraint::Kind::length, Constraint::Kind::min}) {
        for (std::size_t i = 0; i < constraints.size(); ++i) {
            if (constraints[i].kind == round) {
                // Clamping to [0, left] turns negative requests into 0 and keeps `left` from going
                // below zero.
                sizes[i] = std::clamp(constraints[i].value, 0, left);
                left -= sizes[i];
                minimums += round == Constraint::Kind::min ? 1 : 0;
            }
        }
    }
    if (minimums > 0 && left > 0) {
        // The leftover is spread over the minimums: 7 cells over 3 minimums adds 3, 2 and 2.
        const int share = left / static_cast<int>(minimums);
        int extra = left % static_cast<int>(minimums);
        for (std::size_t i = 0; i < constraints.size(); ++i) {
            if (constraints[i].kind == Constraint::Kind::min) {
                sizes[i] += share + (extra > 0 ? 1 : 0);
                extra -= extra > 0 ? 1 : 0;
            }
        }
    }

    std::vector<Rect> parts;
    parts.reserve(sizes.size());
    int offset = 0;
    for (const int size : sizes) {
        if (direction == Direction::vertical) {
            // Across the direction each part gets the full area, with negative sizes turned into
            // zero.
            parts.push_back(Rect{area.x, area.y + offset, std::max(area.width, 0), size});
        } else {
            parts.push_back(Rect{area.x + offset, area.y, size, std::max(area.height, 0)});
        }
        offset += size;
    }
    return parts;
}

} // namespace vrw::tui

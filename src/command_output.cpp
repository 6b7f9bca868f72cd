#include "command_output.hpp"

#include <algorithm>

namespace vrw {

namespace {

// A piece's size: one write for most outputs, and few enough pieces for a long listing.
constexpr std::size_t k_piece_size = 1 << 16;

} // namespace

CommandOutput::CommandOutput(std::initializer_list<std::string_view> lines)
{
    reserve(lines.size());
    for (const std::string_view line : lines) {
        push_back(line);
    }
}

void CommandOutput::push_back(std::string_view line)
{
    // A piece is allocated at its full size at once and never grows past it, so that its text is not moved;
    // a longer line gets a piece of its own.
    if (m_pieces.empty() || m_pieces.back().capacity() - m_pieces.back().size() < line.size() + 1) {
        m_pieces.emplace_back().reserve(std::max(k_piece_size, line.size() + 1));
        m_first_lines.push_back(m_offsets.size());
    }
    std::string &piece = m_pieces.back();
    m_offsets.push_back(static_cast<std::uint32_t>(piece.size()));
    piece.append(line);
    piece.push_back('\n');
}

std::string_view CommandOutput::operator[](std::size_t index) const
{
    // The piece: the last one whose first line is at or before `index`.
    const auto after = std::upper_bound(m_first_lines.begin(), m_first_lines.end(), index);
    const auto piece_index = static_cast<std::size_t>(after - m_first_lines.begin()) - 1;
    const std::string &piece = m_pieces[piece_index];
    const bool next_in_piece = index + 1 < m_offsets.size() && (piece_index + 1 == m_first_lines.size() ||
                                                                index + 1 < m_first_lines[piece_index + 1]);
    const std::size_t begin = m_offsets[index];
    const std::size_t end = next_in_piece ? m_offsets[index + 1] : piece.size();
    return std::string_view(piece).substr(begin, end - 1 - begin);
}

bool CommandOutput::operator==(const CommandOutput &other) const
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

} // namespace vrw

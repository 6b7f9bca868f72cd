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
    }
    std::string &piece = m_pieces.back();
    m_lines.push_back(Line{m_pieces.size() - 1, piece.size()});
    piece.append(line);
    piece.push_back('\n');
}

std::string_view CommandOutput::operator[](std::size_t index) const
{
    const Line &line = m_lines[index];
    const std::string &piece = m_pieces[line.piece];
    const bool next_in_piece = index + 1 < m_lines.size() && m_lines[index + 1].piece == line.piece;
    const std::size_t end = next_in_piece ? m_lines[index + 1].offset : piece.size();
    return std::string_view(piece).substr(line.offset, end - 1 - line.offset);
}

bool CommandOutput::operator==(const CommandOutput &other) const
{
    return std::equal(begin(), end(), other.begin(), other.end());
}

} // namespace vrw

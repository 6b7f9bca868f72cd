#include "tui/preview_cache.hpp"

#include "tui/markdown.hpp"

#include <utility>

namespace vrw::tui {

const Text &PreviewCache::lines(const TrackedItem &item, model::ItemDocument document, std::size_t width)
{
    fs::path file = artifact_path(item, document);
    // Taken before the file is read, so that a change made while it is read shows in the next frame's stamp.
    const std::optional<FileStamp> stamp = file_stamp(file);
    const bool unchanged = m_filled && stamp && m_stamp_settled && stamp == m_stamp && file == m_file;
    if (!unchanged) {
        std::string text = load_artifact(item, document);
        ++m_reads;
        if (!m_filled || text != m_document) {
            // Until the render ends the cache holds nothing, so the kept lines always belong to the kept
            // bytes.
            m_filled = false;
            m_document = std::move(text);
            render(width);
        }
        m_file = std::move(file);
        m_stamp = stamp;
        m_stamp_settled = stamp && is_settled(*stamp);
    }
    if (width != m_width) {
        render(width);
    }
    return m_lines;
}

void PreviewCache::render(std::size_t width)
{
    // The old lines are given up before the new ones are made, and their vector holds the new ones, so that
    // these reuse that memory instead of growing the heap (and faulting in fresh pages) for the time both
    // would live.
    m_filled = false;
    m_lines = render_markdown(m_document, width, m_arena, std::move(m_lines), k_preview_max_lines);
    m_width = width;
    m_filled = true;
    ++m_renders;
}

} // namespace vrw::tui

#include "tui/preview_cache.hpp"

#include "tui/markdown.hpp"

#include <utility>

namespace vrw::tui {

const Text &PreviewCache::lines(std::string document, std::size_t width)
{
    if (m_filled && width == m_width && document == m_document) {
        return m_lines;
    }
    // The old lines are given up before the new ones are made, and their vector holds the new ones, so that
    // these reuse that memory instead of growing the heap (and faulting in fresh pages) for the time both
    // would live. Until the render ends the cache holds nothing, so the kept lines always belong to the kept
    // bytes.
    m_filled = false;
    m_lines = render_markdown(document, width, m_arena, std::move(m_lines));
    m_document = std::move(document);
    m_width = width;
    m_filled = true;
    ++m_renders;
    return m_lines;
}

} // namespace vrw::tui

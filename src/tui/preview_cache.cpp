#include "tui/preview_cache.hpp"

#include "tui/markdown.hpp"

#include <utility>

namespace vrw::tui {

const Text &PreviewCache::lines(std::string document, std::size_t width)
{
    if (m_filled && width == m_width && document == m_document) {
        return m_lines;
    }
    // Rendered before anything is replaced, so that the kept lines always belong to the kept bytes.
    Text rendered = render_markdown(document, width);
    m_lines = std::move(rendered);
    m_document = std::move(document);
    m_width = width;
    m_filled = true;
    ++m_renders;
    return m_lines;
}

} // namespace vrw::tui

#pragma once

// The Preview's rendered lines, kept from one frame to the next with the document bytes and the width they
// were rendered from.

#include "tui/markdown_arena.hpp"
#include "tui/toolkit/text.hpp"

#include <cstddef>
#include <string>

namespace vrw::tui {

// Every frame still reads the previewed document from disk; only rendering it again is skipped while its
// bytes and the pane's width are those of the last render. An edit on disk therefore shows in the next frame,
// and an idle frame costs one read and one compare.
class PreviewCache {
  public:
    // The lines of `render_markdown(document, width)`: the kept ones when `document` and `width` equal those
    // of the last render, else rendered now and kept with them in place of the old ones.
    const Text &lines(std::string document, std::size_t width);

    // How many times `lines` has rendered (for tests and benchmarks).
    std::size_t renders() const { return m_renders; }

  private:
    std::string m_document;
    std::size_t m_width = 0;
    Text m_lines;
    MarkdownArena m_arena; // cmark's memory, kept for the next render
    bool m_filled = false;
    std::size_t m_renders = 0;
};

} // namespace vrw::tui

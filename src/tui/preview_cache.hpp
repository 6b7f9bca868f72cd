#pragma once

// The Preview's rendered lines, kept from one frame to the next with the document they were rendered from.

#include "model/documents.hpp"
#include "tui/data.hpp"
#include "tui/file_stamp.hpp"
#include "tui/markdown_arena.hpp"
#include "tui/state.hpp"
#include "tui/toolkit/text.hpp"

#include <cstddef>
#include <limits>
#include <optional>
#include <string>

namespace vrw::tui {

// The most lines of a document that the Preview can ever draw: it skips at most the largest
// `TuiState::scroll` rows and shows at most a terminal's height more (a row count of `winsize`), and every
// line takes at least one row. Lines past these are not rendered, so that a long document holds no memory for
// lines that no scrolling reaches.
inline constexpr std::size_t k_preview_max_lines =
    std::size_t{std::numeric_limits<decltype(TuiState::scroll)>::max()} +
    std::numeric_limits<unsigned short>::max();

// A frame asks first whether the previewed file changed, from its stamp (identity, size and times), before
// any of its bytes is read: while the stamp is the one taken before the last read, and had settled, the file
// is not read at all, so an idle frame costs the same whatever the document's size. Otherwise the file is
// read again, and rendered again only when its bytes differ from the kept ones. An edit on disk therefore
// shows in the next frame.
class PreviewCache {
  public:
    // The first `k_preview_max_lines` lines of `render_markdown(load_artifact(item, document), width)`: the
    // kept ones while the file and width are unchanged, else read and rendered now as described above.
    const Text &lines(const TrackedItem &item, model::ItemDocument document, std::size_t width);

    // How many times `lines` has read the file and rendered its text (for tests and benchmarks).
    std::size_t reads() const { return m_reads; }
    std::size_t renders() const { return m_renders; }

  private:
    // Renders `m_document` at `width` in place of the kept lines.
    void render(std::size_t width);

    fs::path m_file;
    std::optional<FileStamp> m_stamp; // taken before `m_document` was read; none when the file was missing
    bool m_stamp_settled = false;
    std::string m_document;
    std::size_t m_width = 0;
    Text m_lines;
    MarkdownArena m_arena; // cmark's memory, kept for the next render up to its bound
    bool m_filled = false;
    std::size_t m_reads = 0;
    std::size_t m_renders = 0;
};

} // namespace vrw::tui

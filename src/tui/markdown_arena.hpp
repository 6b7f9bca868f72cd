#pragma once

// Memory for cmark's parse of one document at a time, kept from one parse to the next.

#include <cstddef>
#include <vector>

struct cmark_mem;

namespace vrw::tui {

// cmark allocates each node, string and buffer of a parse on its own and frees them one by one afterwards, a
// large part of the cost of rendering a long document (`make bench`, bench/NOTES.md). An arena hands them
// out from large blocks instead, frees nothing piece by piece, and keeps its blocks for the next parse, so
// that a document rendered again touches no new memory. It keeps no more than its bound, though: a parse of a
// large document takes many times the document's size, and the blocks past the bound go back to the kernel
// when the parse ends rather than being held while the program waits.
class MarkdownArena {
  public:
    // Enough for the parse of a document of a few megabytes.
    static constexpr std::size_t k_default_kept_bytes = std::size_t{64} << 20;

    // An arena that keeps blocks of at most `kept_bytes` in all from one parse to the next.
    explicit MarkdownArena(std::size_t kept_bytes = k_default_kept_bytes) : m_kept_bytes(kept_bytes) {}
    MarkdownArena(const MarkdownArena &) = delete;
    MarkdownArena &operator=(const MarkdownArena &) = delete;
    ~MarkdownArena();

    // While a `Use` lives, cmark's allocator (`allocator()`) hands out memory of `arena` on this thread.
    // Everything that the arena handed out is given up when the `Use` ends, and the blocks past the arena's
    // bound are unmapped then. Uses do not nest.
    class Use {
      public:
        explicit Use(MarkdownArena &arena);
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        ~Use();

      private:
        MarkdownArena &m_arena;
    };

    // The allocator to give cmark (`cmark_parser_new_with_mem`) while a `Use` lives. Memory it hands out
    // stays valid until that `Use` ends; its `free` does nothing, so a tree parsed with it need not be freed.
    static cmark_mem *allocator();

    // Memory of `size` bytes, aligned for any type; zeroed when `zero` is set. Null when memory runs out
    // (cmark then aborts, as it does when `calloc` fails).
    void *allocate(std::size_t size, bool zero) noexcept;
    // `old` (from `allocate` or `reallocate` of this arena, or null) grown or shrunk to `size` bytes, its
    // contents kept up to the smaller size; null when memory runs out.
    void *reallocate(void *old, std::size_t size) noexcept;

    // The bytes of the blocks the arena holds: at most its bound between parses (for tests).
    std::size_t held_bytes() const;

  private:
    // A mapping of its own, so that giving it back lowers the process's memory whatever the heap keeps.
    struct Block {
        std::byte *bytes = nullptr;
        std::size_t size = 0;
    };

    // Forgets everything handed out; the blocks stay.
    void reset();
    // Unmaps the blocks that lie past the first ones whose sizes add up to at most the bound.
    void release_past_bound();

    std::size_t m_kept_bytes;
    std::vector<Block> m_blocks;
    std::size_t m_block = 0;     // the block being handed out from
    std::size_t m_used = 0;      // bytes of it handed out
    std::byte *m_last = nullptr; // the last allocation, which can grow in place
};

} // namespace vrw::tui

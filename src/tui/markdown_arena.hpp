#pragma once

// Memory for cmark's parse of one document at a time, kept from one parse to the next.

#include <cstddef>
#include <memory>
#include <vector>

struct cmark_mem;

namespace vrw::tui {

// cmark allocates each node, string and buffer of a parse on its own and frees them one by one afterwards, a
// large part of the cost of rendering a long document (`make bench`, bench/NOTES.md). An arena hands them
// out from large blocks instead, frees nothing piece by piece, and keeps its blocks for the next parse, so
// that a document rendered again touches no new memory. Its blocks grow to what the largest parse so far
// needed.
class MarkdownArena {
  public:
    MarkdownArena() = default;
    MarkdownArena(const MarkdownArena &) = delete;
    MarkdownArena &operator=(const MarkdownArena &) = delete;
    ~MarkdownArena();

    // While a `Use` lives, cmark's allocator (`allocator()`) hands out memory of `arena` on this thread;
    // everything that the arena handed out before is given up when the `Use` begins. Uses do not nest.
    class Use {
      public:
        explicit Use(MarkdownArena &arena);
        Use(const Use &) = delete;
        Use &operator=(const Use &) = delete;
        ~Use();
    };

    // The allocator to give cmark (`cmark_parser_new_with_mem`) while a `Use` lives. Memory it hands out
    // stays valid until the next `Use` of the same arena begins or the arena is destroyed; its `free` does
    // nothing, so a tree parsed with it need not be freed.
    static cmark_mem *allocator();

    // Memory of `size` bytes, aligned for any type; zeroed when `zero` is set. Null when memory runs out
    // (cmark then aborts, as it does when `calloc` fails).
    void *allocate(std::size_t size, bool zero) noexcept;
    // `old` (from `allocate` or `reallocate` of this arena, or null) grown or shrunk to `size` bytes, its
    // contents kept up to the smaller size; null when memory runs out.
    void *reallocate(void *old, std::size_t size) noexcept;

  private:
    struct Block {
        std::unique_ptr<std::byte[]> bytes;
        std::size_t size = 0;
    };

    void reset();

    std::vector<Block> m_blocks;
    std::size_t m_block = 0;     // the block being handed out from
    std::size_t m_used = 0;      // bytes of it handed out
    std::byte *m_last = nullptr; // the last allocation, which can grow in place
};

} // namespace vrw::tui

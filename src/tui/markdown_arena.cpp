#include "tui/markdown_arena.hpp"

#include <cmark.h>
#include <sys/mman.h>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>

namespace vrw::tui {

namespace {

// Every allocation is preceded by its size, in a header that keeps what follows aligned for any type.
constexpr std::size_t k_align = alignof(std::max_align_t);
constexpr std::size_t k_header = k_align;
constexpr std::size_t k_block_size = std::size_t{1} << 20;

thread_local MarkdownArena *t_active = nullptr;

std::size_t aligned(std::size_t size)
{
    return (size + k_align - 1) & ~(k_align - 1);
}

// Under AddressSanitizer, everything in the blocks that is not handed out (the headers, the padding after
// each allocation, what a parse has not reached, all of it between parses) is poisoned, so that cmark reading
// or writing past an allocation is still caught as it would be with its own allocator.
void poison(const void *memory, std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(memory, size);
#else
    (void)memory;
    (void)size;
#endif
}

void unpoison(const void *memory, std::size_t size)
{
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(memory, size);
#else
    (void)memory;
    (void)size;
#endif
}

std::byte *header_of(void *memory)
{
    return static_cast<std::byte *>(memory) - k_header;
}

std::size_t size_of(void *memory)
{
    std::size_t size = 0;
    unpoison(header_of(memory), sizeof size);
    std::memcpy(&size, header_of(memory), sizeof size);
    poison(header_of(memory), sizeof size);
    return size;
}

// Records `size` as the size of the allocation at `memory` and leaves exactly its `size` bytes addressable.
void set_size(void *memory, std::size_t size, std::size_t room)
{
    unpoison(header_of(memory), sizeof size);
    std::memcpy(header_of(memory), &size, sizeof size);
    poison(header_of(memory), k_header + room);
    unpoison(memory, size);
}

void *arena_calloc(std::size_t count, std::size_t size)
{
    if (size != 0 && count > SIZE_MAX / 2 / size) {
        return nullptr;
    }
    return t_active->allocate(count * size, true);
}

void *arena_realloc(void *old, std::size_t size)
{
    return t_active->reallocate(old, size);
}

// Nothing is given back before the next parse; under AddressSanitizer the memory becomes unaddressable, so
// that a use after it was freed is caught.
void arena_free(void *memory)
{
#if defined(__SANITIZE_ADDRESS__)
    if (memory != nullptr) {
        poison(memory, aligned(size_of(memory)));
    }
#else
    (void)memory;
#endif
}

cmark_mem g_allocator{arena_calloc, arena_realloc, arena_free};

// Fresh zeroed pages of the kernel's own, poisoned; null when none can be had.
std::byte *map_block(std::size_t size)
{
    void *memory = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (memory == MAP_FAILED) {
        return nullptr;
    }
    poison(memory, size);
    return static_cast<std::byte *>(memory);
}

// The block's pages go back to the kernel; its addresses are left addressable for whatever is mapped there
// next.
void unmap_block(std::byte *bytes, std::size_t size)
{
    unpoison(bytes, size);
    (void)::munmap(bytes, size);
}

} // namespace

MarkdownArena::~MarkdownArena()
{
    if (t_active == this) {
        t_active = nullptr;
    }
    for (const Block &block : m_blocks) {
        unmap_block(block.bytes, block.size);
    }
}

MarkdownArena::Use::Use(MarkdownArena &arena) : m_arena(arena)
{
    arena.reset();
    t_active = &arena;
}

MarkdownArena::Use::~Use()
{
    t_active = nullptr;
    m_arena.reset();
    m_arena.release_past_bound();
}

cmark_mem *MarkdownArena::allocator()
{
    return &g_allocator;
}

void MarkdownArena::reset()
{
    for (const Block &block : m_blocks) {
        poison(block.bytes, block.size);
    }
    m_block = 0;
    m_used = 0;
    m_last = nullptr;
}

void MarkdownArena::release_past_bound()
{
    std::size_t kept = 0;
    std::size_t count = 0;
    while (count < m_blocks.size() && m_blocks[count].size <= m_kept_bytes - kept) {
        kept += m_blocks[count].size;
        ++count;
    }
    for (std::size_t i = count; i < m_blocks.size(); ++i) {
        unmap_block(m_blocks[i].bytes, m_blocks[i].size);
    }
    m_blocks.resize(count);
}

std::size_t MarkdownArena::held_bytes() const
{
    std::size_t held = 0;
    for (const Block &block : m_blocks) {
        held += block.size;
    }
    return held;
}

void *MarkdownArena::allocate(std::size_t size, bool zero) noexcept
{
    if (size > SIZE_MAX / 2) {
        return nullptr;
    }
    const std::size_t need = k_header + aligned(size);
    while (m_block < m_blocks.size() && m_used + need > m_blocks[m_block].size) {
        ++m_block;
        m_used = 0;
    }
    if (m_block == m_blocks.size()) {
        const std::size_t block_size = std::max(k_block_size, need);
        std::byte *bytes = map_block(block_size);
        if (bytes == nullptr) {
            return nullptr;
        }
        try {
            m_blocks.push_back(Block{bytes, block_size});
        } catch (const std::bad_alloc &) {
            unmap_block(bytes, block_size);
            return nullptr;
        }
        m_used = 0;
    }
    std::byte *memory = m_blocks[m_block].bytes + m_used + k_header;
    m_used += need;
    set_size(memory, size, aligned(size));
    if (zero) {
        std::memset(memory, 0, size);
    }
    m_last = memory;
    return memory;
}

void *MarkdownArena::reallocate(void *old, std::size_t size) noexcept
{
    if (old == nullptr) {
        return allocate(size, false);
    }
    const std::size_t old_size = size_of(old);
    if (old == m_last) {
        // The last allocation grows in place while its block has room.
        const std::size_t start = static_cast<std::size_t>(m_last - m_blocks[m_block].bytes) - k_header;
        if (size <= SIZE_MAX / 2 && start + k_header + aligned(size) <= m_blocks[m_block].size) {
            m_used = start + k_header + aligned(size);
            set_size(old, size, std::max(aligned(size), aligned(old_size)));
            return old;
        }
    }
    void *memory = allocate(size, false);
    if (memory != nullptr) {
        std::memcpy(memory, old, std::min(old_size, size));
        poison(old, aligned(old_size)); // moved: the old place is freed
    }
    return memory;
}

} // namespace vrw::tui

#include "tui/markdown_arena.hpp"

#include <cmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <new>
#include <utility>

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

std::size_t &size_of(void *memory)
{
    return *reinterpret_cast<std::size_t *>(static_cast<std::byte *>(memory) - k_header);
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

void arena_free(void * /*memory*/) {}

cmark_mem g_allocator{arena_calloc, arena_realloc, arena_free};

} // namespace

MarkdownArena::~MarkdownArena()
{
    if (t_active == this) {
        t_active = nullptr;
    }
}

MarkdownArena::Use::Use(MarkdownArena &arena)
{
    arena.reset();
    t_active = &arena;
}

MarkdownArena::Use::~Use()
{
    t_active = nullptr;
}

cmark_mem *MarkdownArena::allocator()
{
    return &g_allocator;
}

void MarkdownArena::reset()
{
    m_block = 0;
    m_used = 0;
    m_last = nullptr;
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
        std::unique_ptr<std::byte[]> bytes(new (std::nothrow) std::byte[block_size]);
        if (!bytes) {
            return nullptr;
        }
        try {
            m_blocks.push_back(Block{std::move(bytes), block_size});
        } catch (const std::bad_alloc &) {
            return nullptr;
        }
        m_used = 0;
    }
    std::byte *memory = m_blocks[m_block].bytes.get() + m_used + k_header;
    m_used += need;
    size_of(memory) = size;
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
        const std::size_t start = static_cast<std::size_t>(m_last - m_blocks[m_block].bytes.get()) - k_header;
        if (size <= SIZE_MAX / 2 && start + k_header + aligned(size) <= m_blocks[m_block].size) {
            m_used = start + k_header + aligned(size);
            size_of(old) = size;
            return old;
        }
    }
    void *memory = allocate(size, false);
    if (memory != nullptr) {
        std::memcpy(memory, old, std::min(old_size, size));
    }
    return memory;
}

} // namespace vrw::tui

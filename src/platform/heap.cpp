#include "platform/heap.hpp"

#include <malloc.h>

namespace vrw {

namespace {

// glibc's own limit for the mapping threshold on 64-bit systems; blocks above it still get a mapping.
constexpr int k_mmap_threshold = 32 << 20;
constexpr int k_trim_threshold = 64 << 20;

} // namespace

void keep_freed_memory()
{
    // Failure only leaves glibc's defaults in place.
    (void)::mallopt(M_MMAP_THRESHOLD, k_mmap_threshold);
    (void)::mallopt(M_TRIM_THRESHOLD, k_trim_threshold);
}

} // namespace vrw

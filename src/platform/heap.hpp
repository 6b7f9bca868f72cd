#pragma once

// How the process's heap is kept.

namespace vrw {

// Lets memory that the program frees be handed out again instead of going back to the kernel: large blocks
// come from the heap rather than from a mapping of their own, and the heap is not trimmed. The first touch of
// a fresh page can cost more than the work done in it (`make bench`, bench/NOTES.md), so a vector that grows
// by doubling, or a buffer freed and allocated again, must not get fresh pages each time. Process-wide; call
// once at start.
void keep_freed_memory();

} // namespace vrw

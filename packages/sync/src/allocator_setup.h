#pragma once

namespace kuvra {

// Sets up the C library's allocator for the app, once at start, before the event loop runs.
//
// A large answer from the Head (a directory of 100,000 people is about 9 MB of JSON) is a tree of
// millions of small blocks. By default glibc keeps small freed blocks aside unmerged ("fast
// bins") and merges all of them at the next larger request, in whichever turn of the event loop
// that happens to be: letting go of such an answer, however finely it is sliced, then stalls one
// later turn for about 100 ms. With fast bins off, each block is merged as it is freed, so the
// cost stays with the slice that frees it. Small blocks are still served from the per-thread
// cache.
//
// A stream of answers of a MiB or two each (a backup copy's chunks) is parsed and copied through
// buffers of that size. By default glibc moves its thresholds with what is freed and ends up
// handing those pages back to the system after every answer and faulting them in again for the
// next, which made such a stream three times slower. The thresholds are fixed instead: blocks
// from 4 MiB up are mapped on their own and go back to the system when freed, and up to 16 MiB
// free at the top of the heap is kept for the next answers.
void setUpAllocator();

// Blocks at least this large are mapped on their own, and unmapped when freed.
inline constexpr int mappedBlockBytes = 4 * 1024 * 1024;
// Free memory at the top of the heap kept for later requests rather than handed back.
inline constexpr int keptTopBytes = 16 * 1024 * 1024;

} // namespace kuvra

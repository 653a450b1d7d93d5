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
void setUpAllocator();

} // namespace kuvra

/*
 * Fixes three glibc malloc settings for the whole process through mallopt().
 */
#include "allocator_setup.h"

#include <malloc.h>

namespace kuvra {

void setUpAllocator()
{
    mallopt(M_MXFAST, 0);
    mallopt(M_MMAP_THRESHOLD, mappedBlockBytes);
    mallopt(M_TRIM_THRESHOLD, keptTopBytes);
}

} // namespace kuvra

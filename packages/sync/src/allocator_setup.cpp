#include "allocator_setup.h"

#include <malloc.h>

namespace kuvra {

void setUpAllocator()
{
#ifdef M_MXFAST
    mallopt(M_MXFAST, 0);
#endif
}

} // namespace kuvra

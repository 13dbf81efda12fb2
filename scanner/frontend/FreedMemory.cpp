#include "scanner/frontend/FreedMemory.h"

#include <cstdlib>  // any C library header says whether it is glibc's

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace scanner::frontend {

void returnFreedMemory() {
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

}  // namespace scanner::frontend

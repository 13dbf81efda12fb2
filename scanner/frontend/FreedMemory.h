// Handing the pages of freed memory back to the system. glibc keeps the pages
// of freed small blocks mapped for its own reuse; a scan frees many of them
// between phases that then allocate elsewhere, and without this the peak is
// their sum. Elsewhere than glibc it does nothing.
#pragma once

namespace scanner::frontend {

// May take a while (every thread's allocator in turn); call between phases,
// not per allocation.
void returnFreedMemory();

}  // namespace scanner::frontend

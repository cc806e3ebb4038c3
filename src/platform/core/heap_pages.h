// The heap of a run on the system's 2 MB pages. A run of a large project fills tens of megabytes with small
// blocks (a copy of each sequence, the allele tables): in 4 kB pages each first write is a fault of its own,
// and in a virtual machine the faults cost a tenth of the run and more.
#pragma once

namespace platform {

// Asks, once, at the start of a program that runs projects: blocks of up to 16 MB come from the heap, which grows
// 256 MB at a time and keeps what is freed, and the heap grown now is asked for in large pages where the system
// makes them on request (Linux's transparent huge pages in "madvise" mode). Larger blocks are mapped on their own
// where the heap's top cannot hold them (the distance matrices ask for large pages themselves). Where the C library or the
// system offers none of this, or the process's memory is limited (ulimit -v, -d, or a system that counts every
// byte reserved), nothing changes: a heap reserved ahead would make blocks fail that fit.
void use_large_pages_for_heap();

}  // namespace platform

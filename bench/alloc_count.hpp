// Counts what goes through the global allocator of the benchmark program, so
// benchmarks can report the bytes a structure holds and check that a frame
// allocates nothing.
#pragma once

#include <cstdint>

namespace tova::bench {

struct AllocationTally {
    std::int64_t live_bytes = 0;   // requested bytes not yet released
    std::int64_t allocations = 0;  // calls to operator new since start
};

AllocationTally allocation_tally();

}  // namespace tova::bench

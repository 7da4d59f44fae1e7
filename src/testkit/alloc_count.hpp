// Counts what goes through the global allocator of the program that links
// the allocation counter (the target tova_alloc_count): tests check that a
// frame allocates nothing, benchmarks report the bytes a structure holds.
#pragma once

#include <cstdint>

namespace tova::test {

struct AllocationTally {
    std::int64_t live_bytes = 0;   // requested bytes not yet released
    std::int64_t allocations = 0;  // calls to operator new since the start
};

AllocationTally allocation_tally();

}  // namespace tova::test

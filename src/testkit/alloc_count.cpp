// Replaces every form of the global operator new and delete. Each block
// carries its requested size just before the pointer handed out, in a header
// of 16 bytes (the default alignment) or of the requested alignment when that
// is larger, so a release subtracts exactly what was added.
#include "testkit/alloc_count.hpp"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#ifdef _WIN32
#include <malloc.h>
#endif

namespace {

// The size sits in the last bytes of the header, right before the pointer that is handed out; the
// 16 bytes keep that pointer on the same 16-byte boundary as the block.
constexpr std::size_t default_header = 16;

// `live_bytes` rises in hand_out and falls in take_back; `allocations` only rises. They are plain
// totals that order no other memory, so relaxed operations are enough.
std::atomic<std::int64_t> live_bytes{0};
std::atomic<std::int64_t> allocations{0};

// The Windows C runtime has no aligned_alloc; its aligned blocks come from
// _aligned_malloc and must go back through _aligned_free.
#ifdef _WIN32
void* aligned_block(std::size_t align, std::size_t size) { return _aligned_malloc(size, align); }
void free_aligned(void* block) { _aligned_free(block); }
#else
// std::aligned_alloc wants a size that is a multiple of the alignment, which is why
// allocate_aligned rounds up.
void* aligned_block(std::size_t align, std::size_t size) { return std::aligned_alloc(align, size); }
void free_aligned(void* block) { std::free(block); }
#endif

// The header is at least 16 bytes; a larger alignment becomes the header itself, so block + header
// stays on the alignment boundary. Alignment 8 gives 16, alignment 64 gives 64. A release has to
// be given the same alignment so that it subtracts the same header.
std::size_t header_for(std::align_val_t alignment) {
    return std::max(default_header, static_cast<std::size_t>(alignment));
}

// Records `size` in the header of `block` and returns the pointer after it.
void* hand_out(void* block, std::size_t header, std::size_t size) noexcept {
    // A failed allocation is not counted; null goes back to the caller, where or_throw or the
    // nothrow form reports it.
    if (block == nullptr) {
        return nullptr;
    }
    unsigned char* pointer = static_cast<unsigned char*>(block) + header;
    *reinterpret_cast<std::size_t*>(pointer - sizeof(std::size_t)) = size;
    live_bytes.fetch_add(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    allocations.fetch_add(1, std::memory_order_relaxed);
    return pointer;
}

// The block of `pointer`, its size subtracted; null for null.
void* take_back(void* pointer, std::size_t header) noexcept {
    // Deleting null changes no count.
    if (pointer == nullptr) {
        return nullptr;
    }
    unsigned char* bytes = static_cast<unsigned char*>(pointer);
    // Reads the size that hand_out stored; the header has to be the one used when the block was
    // given out.
    const std::size_t size = *reinterpret_cast<std::size_t*>(bytes - sizeof(std::size_t));
    live_bytes.fetch_sub(static_cast<std::int64_t>(size), std::memory_order_relaxed);
    return bytes - header;
}

void* allocate(std::size_t size) noexcept {
    // A request of 0 bytes still gets a distinct block of 16 bytes.
    return hand_out(std::malloc(size + default_header), default_header, size);
}

void* allocate_aligned(std::size_t size, std::align_val_t alignment) noexcept {
    const std::size_t header = header_for(alignment);
    const std::size_t align = static_cast<std::size_t>(alignment);
    // Rounds block size up to a multiple of the alignment: size 100 at alignment 32 has header 32,
    // 132 bytes rounded to 160; size 0 at alignment 64 gives 64.
    const std::size_t rounded = (size + header + align - 1) / align * align;
    return hand_out(aligned_block(align, rounded), header, size);
}

// Pairs with allocate: default header, block from malloc.
void release(void* pointer) noexcept { std::free(take_back(pointer, default_header)); }

void release_aligned(void* pointer, std::align_val_t alignment) noexcept {
    void* block = take_back(pointer, header_for(alignment));
    // take_back gives null only for a null pointer, which is then not passed to the release
    // function.
    if (block != nullptr) {
        free_aligned(block);
    }
}

// The throwing forms report failure by throwing std::bad_alloc straight away.
void* or_throw(void* pointer) {
    if (pointer == nullptr) {
        throw std::bad_alloc();
    }
    return pointer;
}

}  // namespace

namespace tova::test {

AllocationTally allocation_tally() {
    // The two counters are read separately, so a tally taken while other threads allocate need not
    // match a single moment.
    return {live_bytes.load(std::memory_order_relaxed), allocations.load(std::memory_order_relaxed)};
}

}  // namespace tova::test

// Plain and nothrow forms share `allocate` and differ only in how they report null.
void* operator new(std::size_t size) { return or_throw(allocate(size)); }
void* operator new[](std::size_t size) { return or_throw(allocate(size)); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t alignment) { return or_throw(allocate_aligned(size, alignment)); }
void* operator new[](std::size_t size, std::align_val_t alignment) {
    return or_throw(allocate_aligned(size, alignment));
}
void* operator new(std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, alignment);
}
void* operator new[](std::size_t size, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    return allocate_aligned(size, alignment);
}
void operator delete(void* pointer) noexcept { release(pointer); }
void operator delete[](void* pointer) noexcept { release(pointer); }
// Sized forms ignore the size passed in and subtract the one stored in the header.
void operator delete(void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { release(pointer); }
// Aligned forms use the alignment to find the header, the same way the aligned new forms chose it.
void operator delete(void* pointer, std::align_val_t alignment) noexcept { release_aligned(pointer, alignment); }
void operator delete[](void* pointer, std::align_val_t alignment) noexcept { release_aligned(pointer, alignment); }
void operator delete(void* pointer, std::size_t, std::align_val_t alignment) noexcept {
    release_aligned(pointer, alignment);
}
void operator delete[](void* pointer, std::size_t, std::align_val_t alignment) noexcept {
    release_aligned(pointer, alignment);
}
void operator delete(void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    release_aligned(pointer, alignment);
}
void operator delete[](void* pointer, std::align_val_t alignment, const std::nothrow_t&) noexcept {
    release_aligned(pointer, alignment);
}

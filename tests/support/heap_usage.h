#pragma once

// Bytes the process holds on the heap right now, for counting what a piece
// of state costs: take it before and after building the state. Qt's
// containers allocate with malloc, not operator new, so this asks the
// allocator itself. Under AddressSanitizer, which replaces malloc, its own
// count is used (requested bytes, without red zones).

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define TALVEK_HEAP_USAGE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TALVEK_HEAP_USAGE_ASAN 1
#endif
#endif

#if defined(TALVEK_HEAP_USAGE_ASAN)
// GCC ships no header for the sanitizer's allocator queries; the runtime has
// the function all the same.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__) || defined(__linux__)
#include <malloc.h>
#endif

namespace talvek::test {

inline bool heapUsageAvailable() {
#if defined(TALVEK_HEAP_USAGE_ASAN) || defined(__GLIBC__)
    return true;
#else
    return false;
#endif
}

inline std::size_t heapBytesInUse() {
#if defined(TALVEK_HEAP_USAGE_ASAN)
    return __sanitizer_get_current_allocated_bytes();
#elif defined(__GLIBC__)
    // Small blocks from the arenas plus the large ones mapped on their own.
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
#else
    return 0;
#endif
}

}  // namespace talvek::test

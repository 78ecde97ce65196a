#include "Tarnwick/Core/Images/PageMemory.h"

#include <sys/mman.h>

#include <cstdint>
#include <unistd.h>

namespace tarnwick::pages {

namespace {

#ifdef MADV_POPULATE_WRITE
constexpr int populateWrite = MADV_POPULATE_WRITE;
#else
constexpr int populateWrite = 23;  // Linux 5.14, newer than some C libraries' headers
#endif

struct Span {
    unsigned char* first = nullptr;
    size_t bytes = 0;
};

size_t pageSize()
{
    static const auto size = size_t(sysconf(_SC_PAGESIZE));
    return size;
}

Span wholePages(void* data, size_t size)
{
    const uintptr_t page = pageSize();
    const auto start = reinterpret_cast<uintptr_t>(data);
    const uintptr_t first = (start + page - 1) & ~(page - 1);
    const uintptr_t end = (start + size) & ~(page - 1);
    if (end <= first)
        return {};
    return {reinterpret_cast<unsigned char*>(first), size_t(end - first)};
}

// Writes the byte that is there, atomically: a store another process makes meanwhile is never
// lost. Compilers drop an atomic OR with zero (clang turns it into a read), so it is spelt out.
void rewrite(unsigned char* byte)
{
#if defined(__x86_64__) || defined(__i386__)
    asm volatile("lock orb $0, %0" : "+m"(*byte) : : "memory");
#else
    unsigned char seen = __atomic_load_n(byte, __ATOMIC_RELAXED);
    while (!__atomic_compare_exchange_n(byte, &seen, seen, true, __ATOMIC_RELAXED, __ATOMIC_RELAXED)) {
    }
#endif
}

} // namespace

void adviseWrite(void* data, size_t size)
{
    if (const Span span = wholePages(data, size); span.bytes > 0)
        madvise(span.first, span.bytes, populateWrite);
}

void populate(void* data, size_t size)
{
    const Span span = wholePages(data, size);
    if (span.bytes == 0)
        return;
    madvise(span.first, span.bytes, populateWrite);
    for (size_t offset = 0; offset < span.bytes; offset += pageSize())
        rewrite(span.first + offset);
}

bool releaseShared(void* data, size_t size)
{
    const Span span = wholePages(data, size);
    return span.bytes > 0 && madvise(span.first, span.bytes, MADV_REMOVE) == 0;
}

} // namespace tarnwick::pages

/*
 * Replaces the malloc family with wrappers that pass each request to glibc and keep two
 * process-wide counters, the bytes live now and their peak. Blocks are added by counted() and
 * taken off by uncounted() or realloc(). heapPeakDuring() resets the peak, runs a body and reports
 * the rise. Under a sanitizer the wrappers are left out and the counters stay at zero.
 */
#include "Tarnwick/Core/tests/HeapCounter.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define BRACKWEN_HEAP_NOT_COUNTED
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRACKWEN_HEAP_NOT_COUNTED
#endif
#endif

namespace {

std::atomic<qint64> liveBytes{0};
std::atomic<qint64> peakBytes{0};

} // namespace

#if !defined(BRACKWEN_HEAP_NOT_COUNTED)

// glibc's own allocator under the names it keeps for those who replace malloc.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);
}

namespace {

// Adds the block's usable size, not the requested one: free() gets only a pointer, so both sides
// must measure the same way. Null passes through uncounted.
void* counted(void* block)
{
    if (!block)
        return block;
    const auto size = qint64(malloc_usable_size(block));
    const qint64 now = liveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    qint64 peak = peakBytes.load(std::memory_order_relaxed);
    // A failed exchange reloads `peak`, so the loop ends once this value is stored or another
    // thread has stored one at least as high.
    while (now > peak && !peakBytes.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {
    }
    return block;
}

// Must run before the block is freed, while its size can still be read.
void uncounted(void* block)
{
    if (block)
        liveBytes.fetch_sub(qint64(malloc_usable_size(block)), std::memory_order_relaxed);
}

bool isAlignment(size_t alignment)
{
    // A power of two has a single bit set: 64 & 63 = 0, but 3 & 2 = 2.
    return alignment != 0 && (alignment & (alignment - 1)) == 0;
}

} // namespace

extern "C" {

void* malloc(size_t size) noexcept
{
    return counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size) noexcept
{
    return counted(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size) noexcept
{
    // Read first, because the old block may be gone after the call.
    const qint64 before = block ? qint64(malloc_usable_size(block)) : 0;
    void* moved = __libc_realloc(block, size);
    // On failure the old block lives on and stays counted. On success its size comes off before
    // the new one is added, so the peak does not hold both.
    if (moved || size == 0) // realloc(p, 0) frees p
        liveBytes.fetch_sub(before, std::memory_order_relaxed);
    return counted(moved);
}

void free(void* block) noexcept
{
    uncounted(block);
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size) noexcept
{
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size) noexcept
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** block, size_t alignment, size_t size) noexcept
{
    if (!isAlignment(alignment) || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* aligned = counted(__libc_memalign(alignment, size));
    if (!aligned)
        return ENOMEM;
    *block = aligned;
    return 0;
}

void* valloc(size_t size) noexcept
{
    return counted(__libc_memalign(size_t(sysconf(_SC_PAGESIZE)), size));
}

void* pvalloc(size_t size) noexcept
{
    const auto page = size_t(sysconf(_SC_PAGESIZE));
    // Rounds up to whole pages: with 4096-byte pages, 5000 becomes 2 * 4096 = 8192.
    return counted(__libc_memalign(page, (size + page - 1) / page * page));
}

} // extern "C"

#endif

namespace brackwen::testing {

bool heapIsCounted()
{
#if defined(BRACKWEN_HEAP_NOT_COUNTED)
    return false;
#else
    return true;
#endif
}

qint64 heapBytes()
{
    return liveBytes.load();
}

std::optional<qint64> heapPeakDuring(const std::function<void()>& body)
{
    if (!heapIsCounted())
        return std::nullopt;
    const qint64 start = liveBytes.load();
    // The peak is shared, so measurements must not nest or overlap; allocations by other threads
    // count too.
    peakBytes.store(start);
    body();
    return peakBytes.load() - start;
}

} // namespace brackwen::testing

/*
 * Keeps one process-wide count of live heap bytes and the highest value it has reached, which
 * HeapMeter objects compare with the count at their construction. Allocations reach took() and
 * releases reach gaveBack() by one of two routes: the sanitizer's hooks, or the malloc family
 * defined at the end, which wraps glibc's allocator. In a build with neither route both counters
 * stay at zero and counts() is false. The counters belong to the process, so a measurement also
 * takes in what other threads allocate meanwhile.
 */
#include "tests/support/HeapMeter.h"

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstdlib>

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#define BRACKWEN_HEAP_HOOKS
#include <sanitizer/allocator_interface.h>
#elif defined(__SANITIZE_THREAD__) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define BRACKWEN_HEAP_NOT_COUNTED
#else
#include <malloc.h>
#endif

namespace brackwen::testing {

namespace {

// Constant-initialised, so blocks allocated before this file's dynamic initialisation are counted
// correctly.
std::atomic<std::int64_t> held{0};
std::atomic<std::int64_t> highest{0};

[[maybe_unused]] void took(std::int64_t bytes)
{
    const std::int64_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    std::int64_t seen = highest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once `now` is stored or another thread
    // has recorded at least as much: with `now` at 120, a rival that stores 150 is not
    // overwritten.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
}

[[maybe_unused]] void gaveBack(std::int64_t bytes)
{
    held.fetch_sub(bytes, std::memory_order_relaxed);
}

#ifdef BRACKWEN_HEAP_HOOKS
void onAllocation(const volatile void*, size_t size)
{
    took(std::int64_t(size));
}

void onRelease(const volatile void* pointer)
{
    if (pointer)
        gaveBack(std::int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

// Installed before main(), so that the meter sees every block it will later see released.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
#endif

} // namespace

bool HeapMeter::counts()
{
#ifdef BRACKWEN_HEAP_NOT_COUNTED
    return false;
#else
    return true;
#endif
}

HeapMeter::HeapMeter()
    : m_start(held.load(std::memory_order_relaxed))
{
    // The peak is shared by all meters, so constructing one restarts it for any older meter still
    // in use.
    highest.store(m_start, std::memory_order_relaxed);
}

std::int64_t HeapMeter::peak() const
{
    return highest.load(std::memory_order_relaxed) - m_start;
}

std::int64_t HeapMeter::growth() const
{
    return held.load(std::memory_order_relaxed) - m_start;
}

std::optional<std::int64_t> heapPeakDuring(const std::function<void()>& body)
{
    // Returns without running `body`, so a test that relies on its effects has to allow for that.
    if (!HeapMeter::counts())
        return std::nullopt;
    const HeapMeter meter;
    body();
    return meter.peak();
}

} // namespace brackwen::testing

#if !defined(BRACKWEN_HEAP_HOOKS) && !defined(BRACKWEN_HEAP_NOT_COUNTED)
// glibc lets a program replace its malloc family, and its own functions then use the
// replacement too; each one here counts and hands over to glibc's allocator under the names
// it keeps for that.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void* __libc_valloc(size_t size);
void* __libc_pvalloc(size_t size);
void __libc_free(void* block);
}

namespace {

void* counted(void* block)
{
    // Counts the usable size, not the requested one, because free() gets only the pointer and must
    // subtract the same figure. A failed allocation adds nothing.
    if (block)
        brackwen::testing::took(std::int64_t(malloc_usable_size(block)));
    return block;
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
    // Read before the call, since the old block may be gone after it. Growing a block from 24
    // usable bytes to 1000 subtracts 24 and adds 1000; a failed call with a non-zero size leaves
    // the old block alive, so nothing changes.
    const size_t before = block ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    if (moved || size == 0) // realloc(p, 0) frees p
        brackwen::testing::gaveBack(std::int64_t(before));
    return counted(moved);
}

void free(void* block) noexcept
{
    if (block)
        brackwen::testing::gaveBack(std::int64_t(malloc_usable_size(block)));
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

// Alignment 24 is refused because 24 & 23 is 16, and 4 is refused where pointers take 8 bytes.
// `*result` is written only on success.
int posix_memalign(void** result, size_t alignment, size_t size) noexcept
{
    // A power of two and a multiple of sizeof(void*), as the standard asks; zero is neither.
    if (alignment == 0 || (alignment & (alignment - 1)) != 0 || alignment % sizeof(void*) != 0)
        return EINVAL;
    void* block = counted(__libc_memalign(alignment, size));
    if (!block)
        return ENOMEM;
    *result = block;
    return 0;
}

void* valloc(size_t size) noexcept
{
    return counted(__libc_valloc(size));
}

void* pvalloc(size_t size) noexcept
{
    return counted(__libc_pvalloc(size));
}

} // extern "C"
#endif

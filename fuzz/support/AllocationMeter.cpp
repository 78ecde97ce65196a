/*
 * Keeps two process-wide counters, the heap bytes held now and the highest that figure has
 * reached. They are fed by AddressSanitizer's hooks or by replacements of the malloc family. A
 * meter only remembers the count at its construction and reports differences from it. Constructing
 * one also resets the shared peak, so peak() suits the meter constructed last.
 */
#include "fuzz/support/AllocationMeter.h"

#include <atomic>
#include <cstddef>

#ifndef __has_feature
#define __has_feature(x) 0
#endif
#if defined(__SANITIZE_ADDRESS__) || __has_feature(address_sanitizer)
#define BRACKWEN_METER_HOOKS 1
#include <sanitizer/allocator_interface.h>
#else
#include <cerrno>
#include <malloc.h>
#endif

namespace brackwen::fuzz {

namespace {

// Constant-initialised, so allocations made by other static initialisers already find valid
// counters.
std::atomic<int64_t> held{0};
std::atomic<int64_t> highest{0};

void took(int64_t bytes)
{
    const int64_t now = held.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    int64_t seen = highest.load(std::memory_order_relaxed);
    // A failed exchange reloads `seen`, so the loop ends once another thread has recorded a higher
    // peak. With 100 held and a peak of 120, taking 50 raises the peak to 150.
    while (now > seen && !highest.compare_exchange_weak(seen, now, std::memory_order_relaxed)) { }
}

void gaveBack(int64_t bytes)
{
    held.fetch_sub(bytes, std::memory_order_relaxed);
}

#ifdef BRACKWEN_METER_HOOKS
void onAllocation(const volatile void*, size_t size)
{
    took(int64_t(size));
}

void onRelease(const volatile void* pointer)
{
    if (pointer)
        gaveBack(int64_t(__sanitizer_get_allocated_size(const_cast<const void*>(pointer))));
}

// Installed before main(), so that the meter sees every block it will later see released.
[[maybe_unused]] const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks(onAllocation, onRelease);
#endif

} // namespace

AllocationMeter::AllocationMeter()
    : m_start(held.load(std::memory_order_relaxed))
{
    highest.store(m_start, std::memory_order_relaxed);
}

int64_t AllocationMeter::peak() const
{
    return highest.load(std::memory_order_relaxed) - m_start;
}

int64_t AllocationMeter::growth() const
{
    return held.load(std::memory_order_relaxed) - m_start;
}

} // namespace brackwen::fuzz

#ifndef BRACKWEN_METER_HOOKS
// glibc lets a program replace its malloc family, and its own functions then use the
// replacement too; each one here counts and hands over to glibc's allocator.
extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);
void* __libc_valloc(size_t);
void* __libc_pvalloc(size_t);
void __libc_free(void*);
}

namespace {

// Counts the usable size, which may exceed the request, because free() can ask for that same
// figure later and the two cancel out. A failed allocation counts nothing.
void* counted(void* block)
{
    if (block)
        brackwen::fuzz::took(int64_t(malloc_usable_size(block)));
    return block;
}

} // namespace

extern "C" {

void* malloc(size_t size)
{
    return counted(__libc_malloc(size));
}

void* calloc(size_t count, size_t size)
{
    return counted(__libc_calloc(count, size));
}

void* realloc(void* block, size_t size)
{
    // Must be read first: the old block may be gone after the call.
    const size_t before = block ? malloc_usable_size(block) : 0;
    void* moved = __libc_realloc(block, size);
    // A failed realloc leaves the old block allocated, so it stays counted; with size 0 glibc
    // frees it and returns null.
    if (moved || size == 0)
        brackwen::fuzz::gaveBack(int64_t(before));
    return counted(moved);
}

void free(void* block)
{
    if (block)
        brackwen::fuzz::gaveBack(int64_t(malloc_usable_size(block)));
    __libc_free(block);
}

void* memalign(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

void* aligned_alloc(size_t alignment, size_t size)
{
    return counted(__libc_memalign(alignment, size));
}

int posix_memalign(void** result, size_t alignment, size_t size)
{
    // With 8-byte pointers, 24 passes the first test but fails the second, as 24 & 23 is 16.
    if (alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0)
        return EINVAL;
    void* block = counted(__libc_memalign(alignment, size));
    if (!block)
        return ENOMEM;
    *result = block;
    return 0;
}

void* valloc(size_t size)
{
    return counted(__libc_valloc(size));
}

void* pvalloc(size_t size)
{
    return counted(__libc_pvalloc(size));
}

} // extern "C"
#endif

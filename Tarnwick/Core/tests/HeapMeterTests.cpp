// The heap meter that the memory tests and the image fuzz target rely on: it must see what is
// taken and given back, and the allocator it stands in for must keep the C library's contract.
#include "tests/support/HeapMeter.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>

using brackwen::testing::HeapMeter;

namespace {

// Called through pointers the compiler cannot see through, so that it keeps every call.
void* (*volatile allocate)(size_t) = std::malloc;
void (*volatile release)(void*) = std::free;
int (*volatile allocateAligned)(void**, size_t, size_t) = posix_memalign;

constexpr std::int64_t megabyte = 1 << 20;

} // namespace

TEST(HeapMeter, SeesABlockAtItsPeakAndItsReturn)
{
    if (!HeapMeter::counts())
        GTEST_SKIP() << "this build does not count the heap";
    const HeapMeter meter;
    void* block = allocate(8 * megabyte);
    ASSERT_NE(block, nullptr);
    EXPECT_GE(meter.growth(), 8 * megabyte);
    release(block);
    EXPECT_GE(meter.peak(), 8 * megabyte);
    EXPECT_LT(meter.growth(), megabyte);
}

TEST(HeapMeter, AlignedBlocksKeepTheLibraryContract)
{
    struct Case {
        size_t alignment;
        int answer;
    };
    // A power of two and a multiple of the pointer size, or EINVAL and nothing handed out.
    const Case cases[] = {{0, EINVAL}, {3, EINVAL}, {sizeof(void*) / 2, EINVAL}, {3 * sizeof(void*), EINVAL},
                          {sizeof(void*), 0}, {64, 0}, {4096, 0}};
    for (const Case& c : cases) {
        const HeapMeter meter;
        void* block = nullptr;
        EXPECT_EQ(allocateAligned(&block, c.alignment, 100), c.answer) << c.alignment;
        EXPECT_EQ(block != nullptr, c.answer == 0) << c.alignment;
        if (block && c.answer == 0) {
            EXPECT_EQ(reinterpret_cast<std::uintptr_t>(block) % c.alignment, 0u) << c.alignment;
            if (HeapMeter::counts()) {
                EXPECT_GE(meter.growth(), 100) << c.alignment;
            }
        }
        release(block);
    }
}

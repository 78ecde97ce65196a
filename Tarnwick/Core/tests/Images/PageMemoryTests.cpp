#include "Tarnwick/Core/Images/PageMemory.h"
#include "tests/support/ProcessMappings.h"

#include <gtest/gtest.h>

#include <sys/mman.h>

#include <algorithm>
#include <memory>
#include <unistd.h>

using namespace tarnwick;
using brackwen::testing::mappingAt;

namespace {

constexpr size_t mappedBytes = 2 * 1024 * 1024;

// A mapping that unmaps itself, shared (memory of a file the kernel keeps, as MIT-SHM's) or
// private.
struct Mapping {
    unsigned char* data = nullptr;
    ~Mapping()
    {
        if (data)
            munmap(data, mappedBytes);
    }
};

std::unique_ptr<Mapping> map(bool shared)
{
    auto mapping = std::make_unique<Mapping>();
    void* address = MAP_FAILED;
    if (shared) {
        const int fd = memfd_create("page-memory-test", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, off_t(mappedBytes)) != 0)
            return nullptr;
        address = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        close(fd);
    } else {
        address = mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    }
    if (address == MAP_FAILED)
        return nullptr;
    mapping->data = static_cast<unsigned char*>(address);
    return mapping;
}

qint64 residentKb(const void* address)
{
    return mappingAt(address).value_or(brackwen::testing::ProcessMapping{}).rssKb;
}

} // namespace

// Shared memory goes back to the system and comes back zeroed; private memory is refused and
// keeps its bytes. Pages only partly inside the span are left alone either way.
TEST(PageMemory, SharedPagesGoBackAndComeBackZeroedPrivateOnesAreKept)
{
    const size_t page = size_t(sysconf(_SC_PAGESIZE));
    for (const bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared" : "private");
        const std::unique_ptr<Mapping> mapping = map(shared);
        ASSERT_TRUE(mapping);
        std::fill_n(mapping->data, mappedBytes, 0x5a);
        ASSERT_GE(residentKb(mapping->data), qint64(mappedBytes / 1024));

        // From the middle of the first page to the middle of the last.
        EXPECT_EQ(pages::releaseShared(mapping->data + page / 2, mappedBytes - page), shared);
        const unsigned char* bytes = mapping->data;
        EXPECT_EQ(bytes[0], 0x5a) << "a partial first page is kept";
        EXPECT_EQ(bytes[mappedBytes - 1], 0x5a) << "and a partial last one";
        if (shared) {
            EXPECT_LE(residentKb(mapping->data), qint64(2 * page / 1024)) << "only the two partial pages stay";
            EXPECT_TRUE(std::all_of(bytes + page, bytes + mappedBytes - page, [](unsigned char b) { return b == 0; }));
        } else {
            EXPECT_GE(residentKb(mapping->data), qint64(mappedBytes / 1024));
            EXPECT_TRUE(std::all_of(bytes, bytes + mappedBytes, [](unsigned char b) { return b == 0x5a; }));
        }
    }
}

// Populating gives every whole page its memory at once and changes no byte.
TEST(PageMemory, PopulatingMakesThePagesResidentKeepingTheirBytes)
{
    const std::unique_ptr<Mapping> mapping = map(true);
    ASSERT_TRUE(mapping);
    std::fill_n(mapping->data, mappedBytes / 2, 0x21);
    ASSERT_TRUE(pages::releaseShared(mapping->data + mappedBytes / 4, mappedBytes / 4));
    ASSERT_LT(residentKb(mapping->data), qint64(mappedBytes / 1024));

    pages::populate(mapping->data, mappedBytes);
    EXPECT_GE(residentKb(mapping->data), qint64(mappedBytes / 1024));
    const unsigned char* bytes = mapping->data;
    EXPECT_TRUE(std::all_of(bytes, bytes + mappedBytes / 4, [](unsigned char b) { return b == 0x21; }));
    EXPECT_TRUE(std::all_of(bytes + mappedBytes / 4, bytes + mappedBytes, [](unsigned char b) { return b == 0; }));
    pages::populate(mapping->data, 0);
    pages::populate(mapping->data + 1, 2);
}

#include "Tarnwick/Core/Images/ScreenDeflater.h"

#include "bench/SyntheticTerminal.h"

#include <zlib.h>

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace tarnwick;

namespace {

using Bytes = std::vector<uchar>;

Bytes compress(const Bytes& data, qsizetype rowBytes, int bytesPerPixel, bool last = true,
               int chainDepth = ScreenDeflater::textChainDepth)
{
    ScreenDeflater deflater(rowBytes, bytesPerPixel, chainDepth);
    Bytes out(ScreenDeflater::bound(data.size()));
    out.resize(deflater.compress(data.data(), data.size(), out.data(), out.size(), last));
    return out;
}

// Inflated by zlib as a raw stream that must end exactly at its final block; nothing when it
// is not a valid stream or holds other than `size` bytes.
std::optional<Bytes> inflated(const Bytes& stream, size_t size)
{
    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK)
        return std::nullopt;
    Bytes out(size + 1);
    z.next_in = const_cast<uchar*>(stream.data());
    z.avail_in = uInt(stream.size());
    z.next_out = out.data();
    z.avail_out = uInt(out.size());
    const int rc = inflate(&z, Z_FINISH);
    const bool whole = rc == Z_STREAM_END && z.avail_in == 0 && z.total_out == size;
    inflateEnd(&z);
    if (!whole)
        return std::nullopt;
    out.resize(size);
    return out;
}

Bytes randomBytes(size_t size, std::mt19937& random)
{
    Bytes bytes(size);
    for (uchar& b : bytes)
        b = uchar(random());
    return bytes;
}

// Random bytes, then copies of every length from 3 to 258 taken from `distance` back, each
// followed by a byte that ends the copy. Returns the data and how many random bytes it holds.
std::pair<Bytes, size_t> copiesAtDistance(int distance, const std::vector<int>& lengths, std::mt19937& random)
{
    Bytes data = randomBytes(size_t(distance), random);
    size_t randomCount = data.size();
    for (const int length : lengths) {
        for (int i = 0; i < length; ++i)
            data.push_back(data[data.size() - size_t(distance)]);
        data.push_back(uchar(data[data.size() - size_t(distance)] ^ 0x5A)); // not the next copied byte
        ++randomCount;
    }
    return {data, randomCount};
}

} // namespace

TEST(ScreenDeflater, StreamsInflateToTheirData)
{
    std::mt19937 random(7);
    Bytes runs;
    while (runs.size() < 400'000)
        runs.insert(runs.end(), size_t(1 + random() % 2000), uchar(random() % 3 == 0 ? random() : 0xFF));
    Bytes terminal;
    const QImage screen = brackwen::bench::SyntheticTerminal::make(1200, 300);
    for (int y = 0; y < screen.height(); ++y) {
        terminal.push_back(0); // PNG's filter byte
        for (int x = 0; x < screen.width(); ++x)
            terminal.insert(terminal.end(), screen.constScanLine(y) + 4 * x, screen.constScanLine(y) + 4 * x + 3);
    }
    const struct {
        const char* what;
        Bytes data;
        qsizetype rowBytes;
        double atMost; // of its size, compressed
    } cases[] = {
        {"nothing", {}, 100, 1.0},
        {"one byte", {42}, 100, 16.0},
        {"a few bytes", {1, 2, 3, 1, 2, 3, 1}, 3, 4.0},
        {"random bytes", randomBytes(300'000, random), 3000, 1.001},
        {"all zero", Bytes(1'000'000, 0), 3001, 0.002},
        {"long runs", runs, 6001, 0.05},
        {"terminal rows", terminal, 3601, 0.1},
    };
    for (const int depth : {1, 8, ScreenDeflater::textChainDepth}) {
        for (const auto& c : cases) {
            const Bytes stream = compress(c.data, c.rowBytes, 3, true, depth);
            ASSERT_FALSE(stream.empty()) << c.what << ", chain of " << depth;
            EXPECT_LE(double(stream.size()), c.atMost * double(c.data.size()) + 8) << c.what << ", chain of " << depth;
            const auto back = inflated(stream, c.data.size());
            ASSERT_TRUE(back) << c.what << ", chain of " << depth;
            EXPECT_TRUE(*back == c.data) << c.what << ", chain of " << depth;
        }
    }
}

// Copies of four to seven bytes from anywhere in the window, as a pixel of anti-aliased text
// recurs across a page: too short for the chain's eight-byte keys and at no distance a row
// repeats at, they are found as the latest place with the same three bytes. Each comes out as
// a match, saving at least a byte of the random bytes it repeats.
TEST(ScreenDeflater, ShortCopiesFromFarBackAreMatches)
{
    std::mt19937 random(13);
    Bytes data = randomBytes(32768, random);
    constexpr int copies = 4000;
    for (int i = 0; i < copies; ++i) {
        const size_t distance = 300 + random() % 32000;
        const int length = 4 + int(random() % 4);
        for (int k = 0; k < length; ++k)
            data.push_back(data[data.size() - distance]);
        data.push_back(uchar(random()));
    }
    const Bytes stream = compress(data, 999, 3, true, 8);
    ASSERT_FALSE(stream.empty());
    EXPECT_LT(stream.size(), data.size() - copies);
    const auto back = inflated(stream, data.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == data);
}

// Every length at distances that are each distance code's first and last, every short one, and
// others at random: each copy comes out as a match (the stream is barely larger than the random
// bytes) and inflates back.
TEST(ScreenDeflater, MatchesOfEveryLengthAndDistance)
{
    std::mt19937 random(11);
    std::vector<int> everyLength;
    for (int length = 3; length <= 258; ++length)
        everyLength.push_back(length);
    std::vector<int> distances;
    for (int d = 1; d <= 300; ++d)
        distances.push_back(d);
    const int bases[] = {1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
                         193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
    for (const int base : bases)
        distances.insert(distances.end(), {base, base - 1, base + 1});
    distances.push_back(32767);
    distances.push_back(32768);
    for (int i = 0; i < 40; ++i)
        distances.push_back(1 + int(random() % 32768));
    for (const int distance : distances) {
        if (distance < 1)
            continue;
        const auto [data, randomCount] = copiesAtDistance(distance, everyLength, random);
        // A copy's distance is a row here, where matches are looked for first.
        const Bytes stream = compress(data, distance, 4);
        ASSERT_FALSE(stream.empty()) << "distance " << distance;
        EXPECT_LT(stream.size(), randomCount + 5 * everyLength.size() + 400) << "distance " << distance;
        const auto back = inflated(stream, data.size());
        ASSERT_TRUE(back) << "distance " << distance;
        EXPECT_TRUE(*back == data) << "distance " << distance;
    }
}

// Data that does not shrink goes into stored blocks: five bytes more than the data a block.
TEST(ScreenDeflater, StoresWhatDoesNotShrink)
{
    std::mt19937 random(5);
    for (const size_t size : {size_t(1000), size_t(65535), size_t(65536), size_t(200'000)}) {
        const Bytes data = randomBytes(size, random);
        const Bytes stream = compress(data, 999, 3);
        ASSERT_FALSE(stream.empty()) << size;
        EXPECT_EQ(stream[0] & 0x6, 0) << size << ": the first block is stored";
        EXPECT_LE(stream.size(), size + 5 * (size / 16384 + 1)) << size;
        const auto back = inflated(stream, size);
        ASSERT_TRUE(back) << size;
        EXPECT_TRUE(*back == data) << size;
    }
}

// Streams that another follows end on a byte boundary with no final block, so that parts
// compressed apart join into one stream.
TEST(ScreenDeflater, PartsJoinIntoOneStream)
{
    std::mt19937 random(3);
    const auto [copies, ignored] = copiesAtDistance(500, {3, 40, 258, 100}, random);
    const Bytes parts[] = {Bytes(70'000, 0xFF), randomBytes(5000, random), copies, {}, Bytes(300, 7)};
    Bytes joined, whole;
    for (size_t i = 0; i < std::size(parts); ++i) {
        const bool last = i + 1 == std::size(parts);
        const Bytes stream = compress(parts[i], 500, 3, last);
        ASSERT_FALSE(stream.empty()) << "part " << i;
        if (!last) {
            ASSERT_GE(stream.size(), 4u);
            EXPECT_EQ(std::string(stream.end() - 4, stream.end()), std::string("\x00\x00\xff\xff", 4)) << "part " << i;
            EXPECT_FALSE(inflated(stream, parts[i].size())) << "part " << i << " must not end the stream";
        }
        joined.insert(joined.end(), stream.begin(), stream.end());
        whole.insert(whole.end(), parts[i].begin(), parts[i].end());
    }
    const auto back = inflated(joined, whole.size());
    ASSERT_TRUE(back);
    EXPECT_TRUE(*back == whole);
}

TEST(ScreenDeflater, NothingWhenTheOutputDoesNotFit)
{
    std::mt19937 random(9);
    const Bytes data = randomBytes(10'000, random);
    ScreenDeflater deflater(300, 3);
    Bytes out(5000);
    EXPECT_EQ(deflater.compress(data.data(), data.size(), out.data(), out.size(), true), 0u);
    Bytes zeros(100'000, 0);
    EXPECT_EQ(deflater.compress(zeros.data(), zeros.size(), out.data(), 20, true), 0u);
    EXPECT_GT(deflater.compress(zeros.data(), zeros.size(), out.data(), out.size(), true), 0u) << "and it is usable after";
}

/*
 * Tests finding the end of a raw deflate stream and turning several streams into one. The encoders
 * and the content kinds are combined into streams of many block layouts; tailByZlib works out the
 * expected bit positions on its own, and inflated shows that joined streams decode back to their
 * input. The random generators have fixed seeds, so a failure comes back on the next run. Broken
 * input must be refused and left unchanged.
 */
#include "Tarnwick/Core/Images/DeflateStream.h"

#include <libdeflate.h>
#include <zlib.h>

#include <gtest/gtest.h>

#include <bit>
#include <random>
#include <vector>

using namespace tarnwick;

namespace {

// Compresses to raw deflate: the negative window bits (-15) leave out the zlib header and
// checksum, which would shift the bit positions the tests compare. deflateBound needs the
// initialised stream, and its worst-case size is what lets a single Z_FINISH call write
// everything.
QByteArray withZlib(const QByteArray& data, int level, int strategy)
{
    z_stream z{};
    deflateInit2(&z, level, Z_DEFLATED, -15, 8, strategy);
    QByteArray out(qsizetype(deflateBound(&z, uLong(data.size()))), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    deflate(&z, Z_FINISH);
    // total_out is read before deflateEnd, and cuts the worst-case buffer down to the bytes really
    // written.
    out.truncate(qsizetype(z.total_out));
    deflateEnd(&z);
    return out;
}

QByteArray withLibdeflate(const QByteArray& data, int level)
{
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(level);
    // The bound covers the worst case for this compressor, so the call below does not run out of
    // room, which it would report as a length of 0.
    QByteArray out(qsizetype(libdeflate_deflate_compress_bound(compressor, size_t(data.size()))), '\0');
    out.truncate(qsizetype(
        libdeflate_deflate_compress(compressor, data.constData(), size_t(data.size()), out.data(), size_t(out.size()))));
    libdeflate_free_compressor(compressor);
    return out;
}

// zlib's own account, block by block: where the last block starts and where the stream ends.
std::optional<DeflateStream::Tail> tailByZlib(const QByteArray& stream)
{
    z_stream z{};
    inflateInit2(&z, -15);
    // The decoded bytes are thrown away, so each round overwrites the same 64 KB. A full window
    // just ends the call with Z_OK and the loop goes on.
    std::vector<Bytef> window(1 << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    DeflateStream::Tail tail;
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = window.data();
        z.avail_out = uInt(window.size());
        // Z_BLOCK makes inflate return at block boundaries. With raw data it does not stop before
        // the first block, so for a stream of one block lastBlockBit keeps the value a new Tail
        // has.
        rc = inflate(&z, Z_BLOCK);
        // The low three bits of data_type count the unused bits of the last byte taken. With 10
        // bytes read and 3 bits unused, the position is 10 * 8 - 3 = 77.
        const qint64 bit = qint64(z.total_in) * 8 - (z.data_type & 7);
        const bool atBoundary = (z.data_type & 128) != 0;
        const bool inLastBlock = (z.data_type & 64) != 0;
        // The end of a block that is not the last is where the next one starts. Later boundaries
        // overwrite earlier ones, so what remains is the start of the last block.
        if (atBoundary && !inLastBlock)
            tail.lastBlockBit = bit;
        if (atBoundary && inLastBlock)
            tail.endBit = bit;
    }
    inflateEnd(&z);
    // Cut or damaged data leaves the loop with an error code, and the positions gathered so far
    // must not be used.
    if (rc != Z_STREAM_END)
        return std::nullopt;
    return tail;
}

// Decodes a whole raw stream, or gives nothing if it is damaged or does not end exactly where the
// data ends.
std::optional<QByteArray> inflated(const QByteArray& stream)
{
    z_stream z{};
    inflateInit2(&z, -15);
    QByteArray out;
    std::vector<char> chunk(1 << 16);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.constData()));
    z.avail_in = uInt(stream.size());
    int rc = Z_OK;
    while (rc == Z_OK) {
        z.next_out = reinterpret_cast<Bytef*>(chunk.data());
        z.avail_out = uInt(chunk.size());
        rc = inflate(&z, Z_NO_FLUSH);
        out.append(chunk.data(), qsizetype(chunk.size() - z.avail_out));
    }
    // Leftover input matters here: if an earlier part of a joined stream still had its final
    // block, inflate would report a proper end there and leave the other parts unread.
    const bool complete = rc == Z_STREAM_END && z.avail_in == 0;
    inflateEnd(&z);
    return complete ? std::optional(out) : std::nullopt;
}

// Skewed bytes (value k about twice as rare as k - 1) give codes of every length up to 15;
// copies of earlier stretches give matches of every length and distance, with their extra bits.
enum class Content { noise, zeros, text, fewValues, skewed, copies };

// Makes the same bytes for the same kind and size on every call, since the generator starts from a
// fixed seed. This lets the encoders be compared on equal input.
QByteArray content(Content kind, qsizetype size)
{
    std::mt19937 random(7);
    QByteArray data(size, '\0');
    if (kind == Content::copies) {
        for (qsizetype i = 0; i < size;) {
            // The first 300 bytes are literals, so that there is something to copy from. After
            // that about one round in four adds a literal and the others add a copy.
            if (i < 300 || random() % 4 == 0) {
                data[i++] = char(random() % 64);
                continue;
            }
            // The distance back is 1 to 32768, the range deflate can express, and less while fewer
            // bytes exist.
            qsizetype from = i - 1 - qsizetype(random() % quint32(std::min<qsizetype>(i, 32768)));
            // Lengths run from 3 to 258, deflate's limits, cut off at the end of the data. Copying
            // byte by byte matters when source and target overlap: at distance 1 the last byte is
            // repeated.
            for (qsizetype end = std::min(size, i + 3 + qsizetype(random() % 256)); i < end; ++i, ++from)
                data[i] = data[from];
        }
        return data;
    }
    for (qsizetype i = 0; i < size; ++i) {
        switch (kind) {
        case Content::noise:
            data[i] = char(random());
            break;
        case Content::zeros:
            break;
        case Content::text:
            // The phrase has exactly 32 characters, so the index never reaches its terminating
            // null.
            data[i] = "the same words again and again, "[i % 32];
            break;
        case Content::fewValues:
            data[i] = char(random() % 4);
            break;
        case Content::skewed:
            // Counts the trailing zero bits: half of all numbers give 0, a quarter give 1, and
            // 0b1000 gives 3. Setting bit 24 caps the value at 24.
            data[i] = char(std::countr_zero(quint32(random()) | (1u << 24)));
            break;
        case Content::copies:
            break;
        }
    }
    return data;
}

struct Encoder {
    const char* name;
    // A plain function pointer, which works because the lambdas in the table capture nothing.
    QByteArray (*encode)(const QByteArray&);
};

// Stored, fixed and dynamic blocks, one block and many, from both libraries.
const Encoder encoders[] = {
    {"zlib stored", [](const QByteArray& d) { return withZlib(d, 0, Z_DEFAULT_STRATEGY); }},
    {"zlib fixed codes", [](const QByteArray& d) { return withZlib(d, 6, Z_FIXED); }},
    {"zlib level 6", [](const QByteArray& d) { return withZlib(d, 6, Z_DEFAULT_STRATEGY); }},
    {"zlib codes only", [](const QByteArray& d) { return withZlib(d, 9, Z_HUFFMAN_ONLY); }},
    {"libdeflate level 0", [](const QByteArray& d) { return withLibdeflate(d, 0); }},
    {"libdeflate level 2", [](const QByteArray& d) { return withLibdeflate(d, 2); }},
    {"libdeflate level 12", [](const QByteArray& d) { return withLibdeflate(d, 12); }},
};

const Content contents[] = {Content::noise, Content::zeros, Content::text, Content::fewValues, Content::skewed, Content::copies};
// Indexed by the enum's value, so the names must keep the order of Content.
const char* const contentNames[] = {"noise", "zeros", "text", "few values", "skewed", "copies"};
// A stored block holds at most 65,535 bytes, so the two larger sizes need several blocks even
// without compression.
const qsizetype sizes[] = {1, 100, 70'000, 400'000};

} // namespace

TEST(DeflateStream, FindsWhereTheLastBlockStartsAndTheStreamEndsAsZlibReadsIt)
{
    for (const Encoder& encoder : encoders) {
        for (const Content kind : contents) {
            for (const qsizetype size : sizes) {
                const QByteArray stream = encoder.encode(content(kind, size));
                const auto expected = tailByZlib(stream);
                ASSERT_TRUE(expected) << encoder.name;
                EXPECT_EQ(DeflateStream::findTail(stream), expected)
                    << encoder.name << ", " << contentNames[int(kind)] << ", " << size << " bytes";
            }
        }
    }
}

TEST(DeflateStream, StreamsMadeContinuableJoinIntoOne)
{
    for (const Encoder& encoder : encoders) {
        for (const Content kind : contents) {
            const QByteArray data = content(kind, 300'000);
            // Parts of 1, 150,000 and 149,999 bytes, each compressed on its own.
            const QByteArray parts[] = {data.first(1), data.sliced(1, 150'000), data.sliced(150'001)};
            QByteArray joined;
            for (const QByteArray& part : parts) {
                QByteArray stream = encoder.encode(part);
                // Compares addresses to recognise the last part, which must keep its final block
                // so that the joined stream has an end.
                if (&part != &parts[2]) {
                    ASSERT_TRUE(DeflateStream::makeContinuable(stream)) << encoder.name;
                    EXPECT_FALSE(DeflateStream::findTail(stream)) << "no final block is left";
                }
                // Plain appending works only if the continuable stream ends on a whole byte.
                joined += stream;
            }
            const auto back = inflated(joined);
            ASSERT_TRUE(back) << encoder.name << ", " << contentNames[int(kind)];
            EXPECT_TRUE(*back == data) << encoder.name << ", " << contentNames[int(kind)];
        }
    }
}

TEST(DeflateStream, RefusesWhatIsNoCompleteStream)
{
    const QByteArray valid = withLibdeflate(content(Content::text, 5000), 2);
    // Deflate reads bits from the lowest up: in binary 111 the first 1 is the final flag and the
    // other two are the block type.
    QByteArray reservedType("\x07", 1); // final block of type 3
    QByteArray badStoredLength = withZlib("abc", 0, Z_DEFAULT_STRATEGY);
    // The stream starts with a header byte and the length 03 00, then its complement fc ff; index
    // 3 is therefore the fc, which becomes fd.
    badStoredLength[3] = char(badStoredLength[3] ^ 1); // the complement no longer matches
    const struct {
        const char* what;
        QByteArray data;
    } cases[] = {
        {"empty", QByteArray()},
        {"cut short", valid.first(valid.size() - 1)},
        {"cut in the middle", valid.first(valid.size() / 2)},
        {"reserved block type", reservedType},
        {"stored length without its complement", badStoredLength},
        {"no final block", QByteArray("\x00\x03\x00\xfc\xff" "abc", 8)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(DeflateStream::findTail(c.data), std::nullopt) << c.what;
        QByteArray copy = c.data;
        // Works on a copy because a stream is changed in place; the comparison below shows that a
        // refusal changes nothing.
        EXPECT_FALSE(DeflateStream::makeContinuable(copy)) << c.what;
        EXPECT_EQ(copy, c.data) << c.what << " is left as it was";
    }

    // Random bytes and damaged streams never make it read out of bounds or loop for ever.
    std::mt19937 random(11);
    // The results are not looked at, since a flipped bit may still leave a valid stream. What
    // counts is that the calls return.
    for (int i = 0; i < 2000; ++i) {
        QByteArray damaged = valid;
        damaged[qsizetype(random() % valid.size())] ^= char(1 << (random() % 8));
        DeflateStream::findTail(damaged);
        QByteArray noise(qsizetype(1 + random() % 300), '\0');
        for (char& byte : noise)
            byte = char(random());
        DeflateStream::findTail(noise);
    }
}

#include "Tarnwick/Core/Images/ScreenDeflater.h"

#include "Tarnwick/Core/Images/DeflateTables.h"

#include <QtEndian>

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>
#include <limits>
#include <vector>

namespace tarnwick {

namespace {

constexpr int kWindow = 32768;
constexpr int kMinMatch = 3;
constexpr int kMaxMatch = 258;
constexpr int kHashBits = 15;
// Places are indexed by their next eight bytes (almost three pixels): with four, a terminal's
// chains filled with blank places and its text came out 5 % larger for the same time.
constexpr int kHashBytes = 8;
// Besides, the latest place of each three bytes (one pixel), tried where the chain finds no
// longer match: anti-aliased text and UI repeat single pixels far apart, and without it a
// browser page came out 10 % larger than libdeflate's level 3 makes it.
constexpr int kShortHashBits = 15;
// Inside a match longer than this, only its last places are indexed: long matches are runs and
// repeated rows, found again from their start (indexing them all cost a third more time for
// 1 % on text).
constexpr int kIndexedInside = 64;
// Symbols per block: codes follow the content as it changes down a band.
constexpr size_t kBlockSymbols = size_t(1) << 15;
constexpr size_t kStoredMax = 65535;

constexpr int kLiteralSymbols = 286;
constexpr int kDistanceSymbols = 30;
constexpr int kEndOfBlock = 256;

using deflate::distanceBase;
using deflate::distanceExtra;
using deflate::lengthBase;
using deflate::lengthExtra;
constexpr std::array<int, 19> codeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// The length code (0 ... 28) of every match length, indexed by length - 3.
constexpr std::array<quint8, kMaxMatch - kMinMatch + 1> lengthCodes = [] {
    std::array<quint8, kMaxMatch - kMinMatch + 1> codes{};
    for (int code = 0; code < 29; ++code) {
        for (int length = lengthBase[size_t(code)]; length < lengthBase[size_t(code)] + (1 << lengthExtra[size_t(code)]); ++length) {
            if (length <= kMaxMatch)
                codes[size_t(length - kMinMatch)] = quint8(code); // 258 ends with code 28, as it must
        }
    }
    return codes;
}();

// The distance code of distances 1 ... 256 (by distance - 1), and of longer ones by (distance - 1) >> 7.
struct DistanceCodes {
    std::array<quint8, 256> near{};
    std::array<quint8, 256> far{};
};
constexpr DistanceCodes distanceCodes = [] {
    DistanceCodes codes;
    for (int code = 0; code < 30; ++code) {
        const int first = distanceBase[size_t(code)] - 1;
        const int end = first + (1 << distanceExtra[size_t(code)]);
        for (int d = first; d < end; ++d) {
            if (d < 256)
                codes.near[size_t(d)] = quint8(code);
            else
                codes.far[size_t(d >> 7)] = quint8(code);
        }
    }
    return codes;
}();

inline int distanceCode(int distance)
{
    const int d = distance - 1;
    return d < 256 ? distanceCodes.near[size_t(d)] : distanceCodes.far[size_t(d >> 7)];
}

// One parsed symbol: a literal byte, or a match (the top bit set) of a length and distance.
constexpr quint32 kMatchFlag = 0x80000000u;
inline quint32 matchSymbol(int length, int distance) { return kMatchFlag | quint32(length) << 16 | quint32(distance); }

inline quint64 load64(const uchar* p)
{
    quint64 v;
    std::memcpy(&v, p, 8);
    return qFromLittleEndian(v);
}

// The first byte that differs in two words that differ, read little-endian.
inline int firstDifference(quint64 diff)
{
    return std::countr_zero(diff) / 8;
}

// Bytes equal at a and b from the start, up to limit. Two words a step: most matches on a
// screen run for dozens of bytes.
inline int commonLength(const uchar* a, const uchar* b, int limit)
{
    int n = 0;
    for (; n + 16 <= limit; n += 16) {
        const quint64 low = load64(a + n) ^ load64(b + n);
        const quint64 high = load64(a + n + 8) ^ load64(b + n + 8);
        if (low != 0)
            return n + firstDifference(low);
        if (high != 0)
            return n + 8 + firstDifference(high);
    }
    if (limit < 8) {
        while (n < limit && a[n] == b[n])
            ++n;
        return n;
    }
    // The rest as one or two words, the last ending at the limit over bytes already compared.
    if (n + 8 <= limit) {
        if (const quint64 diff = load64(a + n) ^ load64(b + n))
            return n + firstDifference(diff);
        n += 8;
    }
    if (n == limit)
        return n;
    const quint64 diff = load64(a + limit - 8) ^ load64(b + limit - 8);
    return diff != 0 ? limit - 8 + firstDifference(diff) : limit;
}

// The bytes an earlier place must share with the one searched from to match at least `need`
// bytes (1 ... the longest match): the word that ends at the last of them. Most places of a
// chain are passed over on this one comparison.
struct Probe {
    int at;
    quint64 mask;
    quint64 bytes;

    Probe(const uchar* here, int need)
        : at(std::max(need - 8, 0))
        , mask(need >= 8 ? ~quint64(0) : (quint64(1) << (8 * need)) - 1)
        , bytes(load64(here + at) & mask)
    {
    }

    bool admits(const uchar* there) const { return (load64(there + at) & mask) == bytes; }
};

inline quint32 hashOf(const uchar* p)
{
    static_assert(kHashBytes == 8);
    return quint32((load64(p) * 0x9E3779B97F4A7C15ull) >> (64 - kHashBits));
}

// Of the three bytes at p (it reads four).
inline quint32 shortHashOf(const uchar* p)
{
    quint32 v;
    std::memcpy(&v, p, 4);
    return ((qFromLittleEndian(v) & 0xFFFFFF) * 0x9E3779B1u) >> (32 - kShortHashBits);
}

// Canonical Huffman code lengths for the frequencies, none longer than maxLength; unused
// symbols get 0. At least two symbols get a code, so that every code is complete.
void codeLengths(const quint32* frequencies, int count, int maxLength, quint8* lengths)
{
    std::array<int, kLiteralSymbols> order{};
    int used = 0;
    for (int s = 0; s < count; ++s) {
        lengths[s] = 0;
        if (frequencies[s] != 0)
            order[size_t(used++)] = s;
    }
    // A lone symbol (or none) gets a partner, so that the code is complete.
    for (int s = 0; used < 2; ++s) {
        if (frequencies[s] == 0)
            order[size_t(used++)] = s;
    }
    const auto frequency = [&](int s) { return std::max<quint32>(frequencies[s], 1); };
    std::sort(order.begin(), order.begin() + used, [&](int a, int b) {
        return frequency(a) != frequency(b) ? frequency(a) < frequency(b) : a < b;
    });
    // Moffat and Katajainen's in-place construction on the sorted weights: parents, then depths.
    std::array<quint32, kLiteralSymbols> a{};
    for (int i = 0; i < used; ++i)
        a[size_t(i)] = frequency(order[size_t(i)]);
    const int n = used;
    a[0] += a[1];
    int root = 0, leaf = 2;
    for (int next = 1; next < n - 1; ++next) {
        if (leaf >= n || a[size_t(root)] < a[size_t(leaf)]) {
            a[size_t(next)] = a[size_t(root)];
            a[size_t(root++)] = quint32(next);
        } else {
            a[size_t(next)] = a[size_t(leaf++)];
        }
        if (leaf >= n || (root < next && a[size_t(root)] < a[size_t(leaf)])) {
            a[size_t(next)] += a[size_t(root)];
            a[size_t(root++)] = quint32(next);
        } else {
            a[size_t(next)] += a[size_t(leaf++)];
        }
    }
    a[size_t(n - 2)] = 0;
    for (int next = n - 3; next >= 0; --next)
        a[size_t(next)] = a[a[size_t(next)]] + 1;
    int available = 1, usedAtDepth = 0, depth = 0;
    root = n - 2;
    int next = n - 1;
    while (available > 0) {
        while (root >= 0 && int(a[size_t(root)]) == depth) {
            ++usedAtDepth;
            --root;
        }
        while (available > usedAtDepth) {
            a[size_t(next--)] = quint32(depth);
            --available;
        }
        available = 2 * usedAtDepth;
        ++depth;
        usedAtDepth = 0;
    }
    // Lengths past the limit: counted at the limit, then codes moved down until the lengths
    // describe a complete code again.
    std::array<int, 33> perLength{};
    for (int i = 0; i < n; ++i)
        ++perLength[std::min<size_t>(a[size_t(i)], size_t(maxLength))];
    quint32 total = 0;
    for (int length = maxLength; length > 0; --length)
        total += quint32(perLength[size_t(length)]) << (maxLength - length);
    while (total > (1u << maxLength)) {
        --perLength[size_t(maxLength)];
        for (int length = maxLength - 1; length > 0; --length) {
            if (perLength[size_t(length)] != 0) {
                --perLength[size_t(length)];
                perLength[size_t(length + 1)] += 2;
                break;
            }
        }
        --total;
    }
    // The rarest symbols (first in order) take the longest codes.
    int i = 0;
    for (int length = maxLength; length > 0; --length) {
        for (int k = 0; k < perLength[size_t(length)]; ++k)
            lengths[order[size_t(i++)]] = quint8(length);
    }
}

// The canonical codes of the lengths, bit-reversed for deflate's order.
void canonicalCodes(const quint8* lengths, int count, quint16* codes)
{
    std::array<int, 16> perLength{};
    for (int s = 0; s < count; ++s)
        ++perLength[lengths[s]];
    perLength[0] = 0;
    std::array<quint32, 16> next{};
    quint32 code = 0;
    for (int length = 1; length < 16; ++length) {
        code = (code + quint32(perLength[size_t(length - 1)])) << 1;
        next[size_t(length)] = code;
    }
    for (int s = 0; s < count; ++s) {
        const int length = lengths[s];
        if (length == 0) {
            codes[s] = 0;
            continue;
        }
        quint32 c = next[size_t(length)]++;
        quint32 reversedCode = 0;
        for (int b = 0; b < length; ++b, c >>= 1)
            reversedCode = (reversedCode << 1) | (c & 1);
        codes[s] = quint16(reversedCode);
    }
}

// Bits in deflate's order into a buffer with at least 8 bytes to spare past what is written.
class BitWriter {
public:
    explicit BitWriter(uchar* out)
        : m_out(out)
    {
    }

    // count <= 32
    void put(quint32 bits, int count)
    {
        m_buffer |= quint64(bits) << m_count;
        m_count += count;
        if (m_count >= 32) {
            const quint64 le = qToLittleEndian(m_buffer);
            std::memcpy(m_out, &le, 8);
            m_out += 4;
            m_buffer >>= 32;
            m_count -= 32;
        }
    }

    // Pads to a byte boundary and writes out what is held.
    void align()
    {
        const quint64 le = qToLittleEndian(m_buffer);
        std::memcpy(m_out, &le, 8);
        m_out += (m_count + 7) / 8;
        m_buffer = 0;
        m_count = 0;
    }

    // After align().
    void bytes(const uchar* data, size_t size)
    {
        std::memcpy(m_out, data, size);
        m_out += size;
    }

    uchar* position() const { return m_out; }
    // Bits held that are not yet written out.
    int pending() const { return m_count; }

private:
    uchar* m_out;
    quint64 m_buffer = 0;
    int m_count = 0;
};

// The code-length symbols (0 ... 18, with their extra bits) that describe a block's code lengths.
struct LengthRuns {
    std::vector<quint16> symbols; // symbol | extra value << 5
    std::array<quint32, 19> frequencies{};

    void add(int symbol, int extra = 0)
    {
        symbols.push_back(quint16(symbol | extra << 5));
        ++frequencies[size_t(symbol)];
    }

    void describe(const quint8* lengths, int count)
    {
        symbols.clear();
        frequencies.fill(0);
        for (int i = 0; i < count;) {
            const int value = lengths[i];
            int run = 1;
            while (i + run < count && lengths[i + run] == value)
                ++run;
            i += run;
            if (value == 0) {
                while (run >= 11) {
                    const int n = std::min(run, 138);
                    add(18, n - 11);
                    run -= n;
                }
                if (run >= 3) {
                    add(17, run - 3);
                    run = 0;
                }
            } else {
                add(value);
                --run;
                while (run >= 3) {
                    const int n = std::min(run, 6);
                    add(16, n - 3);
                    run -= n;
                }
            }
            for (; run > 0; --run)
                add(value);
        }
    }
};

constexpr int codeLengthExtra(int symbol) { return symbol == 16 ? 2 : symbol == 17 ? 3 : symbol == 18 ? 7 : 0; }

} // namespace

struct ScreenDeflater::State {
    std::vector<qint32> head = std::vector<qint32>(size_t(1) << kHashBits);
    std::vector<qint32> previous = std::vector<qint32>(kWindow);
    std::vector<qint32> latestShort = std::vector<qint32>(size_t(1) << kShortHashBits);
    std::vector<quint32> symbols;
    std::array<quint32, kLiteralSymbols> literalFrequencies{};
    std::array<quint32, kDistanceSymbols> distanceFrequencies{};
    LengthRuns runs;

    void insert(const uchar* data, qint32 position)
    {
        const quint32 h = hashOf(data + position);
        previous[size_t(position) & (kWindow - 1)] = head[h];
        head[h] = position;
        latestShort[shortHashOf(data + position)] = position;
    }

    void literal(uchar byte)
    {
        symbols.push_back(byte);
        ++literalFrequencies[byte];
    }

    void match(int length, int distance)
    {
        symbols.push_back(matchSymbol(length, distance));
        ++literalFrequencies[size_t(257 + lengthCodes[size_t(length - kMinMatch)])];
        ++distanceFrequencies[size_t(distanceCode(distance))];
    }

    // Writes the parsed symbols of data[start, end) as one block, dynamic or stored, whichever
    // is smaller; false when it would not fit before limit.
    bool flush(BitWriter& out, const uchar* data, size_t start, size_t end, bool final, const uchar* limit);
};

bool ScreenDeflater::State::flush(BitWriter& out, const uchar* data, size_t start, size_t end, bool final, const uchar* limit)
{
    ++literalFrequencies[kEndOfBlock];
    std::array<quint8, kLiteralSymbols + kDistanceSymbols> lengths{};
    quint8* const literalLengths = lengths.data();
    codeLengths(literalFrequencies.data(), kLiteralSymbols, 15, literalLengths);
    int literalCount = kLiteralSymbols;
    while (literalCount > 257 && literalLengths[literalCount - 1] == 0)
        --literalCount;
    quint8* const distanceLengths = literalLengths + literalCount;
    codeLengths(distanceFrequencies.data(), kDistanceSymbols, 15, distanceLengths);
    int distanceCount = kDistanceSymbols;
    while (distanceCount > 1 && distanceLengths[distanceCount - 1] == 0)
        --distanceCount;

    runs.describe(lengths.data(), literalCount + distanceCount);
    std::array<quint8, 19> runLengths{};
    codeLengths(runs.frequencies.data(), 19, 7, runLengths.data());
    int runLengthCount = 19;
    while (runLengthCount > 4 && runLengths[size_t(codeLengthOrder[size_t(runLengthCount - 1)])] == 0)
        --runLengthCount;

    quint64 bits = 3 + 14 + 3 * quint64(runLengthCount);
    for (int s = 0; s < 19; ++s)
        bits += runs.frequencies[size_t(s)] * quint64(runLengths[size_t(s)] + codeLengthExtra(s));
    for (int s = 0; s < kLiteralSymbols; ++s)
        bits += literalFrequencies[size_t(s)] * quint64(literalLengths[s] + (s > 256 ? lengthExtra[size_t(s - 257)] : 0));
    for (int s = 0; s < kDistanceSymbols; ++s)
        bits += distanceFrequencies[size_t(s)] * quint64(distanceLengths[s] + distanceExtra[size_t(s)]);
    const size_t size = end - start;
    const quint64 storedBits = 8 * (quint64(size) + 5 * ((size + kStoredMax - 1) / kStoredMax + 1));

    const auto reset = [&] {
        symbols.clear();
        literalFrequencies.fill(0);
        distanceFrequencies.fill(0);
    };
    if (storedBits <= bits) {
        if (out.position() + (out.pending() + storedBits) / 8 + 16 > limit)
            return false;
        size_t at = start;
        do {
            const size_t n = std::min(kStoredMax, end - at);
            out.put(final && at + n == end ? 1 : 0, 3);
            out.align();
            out.put(quint32(n) | quint32(n ^ 0xFFFF) << 16, 32);
            out.align();
            out.bytes(data + at, n);
            at += n;
        } while (at < end);
        reset();
        return true;
    }
    if (out.position() + (out.pending() + bits) / 8 + 16 > limit)
        return false;

    std::array<quint16, kLiteralSymbols> literalCodes{};
    std::array<quint16, kDistanceSymbols> distanceCodes{};
    std::array<quint16, 19> runCodes{};
    canonicalCodes(literalLengths, literalCount, literalCodes.data());
    canonicalCodes(distanceLengths, distanceCount, distanceCodes.data());
    canonicalCodes(runLengths.data(), 19, runCodes.data());

    out.put(final ? 1 : 0, 1);
    out.put(2, 2);
    out.put(quint32(literalCount - 257), 5);
    out.put(quint32(distanceCount - 1), 5);
    out.put(quint32(runLengthCount - 4), 4);
    for (int i = 0; i < runLengthCount; ++i)
        out.put(runLengths[size_t(codeLengthOrder[size_t(i)])], 3);
    for (const quint16 entry : runs.symbols) {
        const int symbol = entry & 31;
        out.put(runCodes[size_t(symbol)], runLengths[size_t(symbol)]);
        if (const int extra = codeLengthExtra(symbol))
            out.put(entry >> 5, extra);
    }
    for (const quint32 symbol : symbols) {
        if (!(symbol & kMatchFlag)) {
            out.put(literalCodes[symbol], literalLengths[symbol]);
            continue;
        }
        const int length = int(symbol >> 16) & 0x1FF;
        const int distance = int(symbol & 0xFFFF);
        const int lengthCode = lengthCodes[size_t(length - kMinMatch)];
        const int literalSymbol = 257 + lengthCode;
        out.put(literalCodes[size_t(literalSymbol)], literalLengths[literalSymbol]);
        out.put(quint32(length - lengthBase[size_t(lengthCode)]), lengthExtra[size_t(lengthCode)]);
        const int code = distanceCode(distance);
        out.put(distanceCodes[size_t(code)], distanceLengths[code]);
        out.put(quint32(distance - distanceBase[size_t(code)]), distanceExtra[size_t(code)]);
    }
    out.put(literalCodes[kEndOfBlock], literalLengths[kEndOfBlock]);
    reset();
    return true;
}

ScreenDeflater::ScreenDeflater(qsizetype rowBytes, int bytesPerPixel, int chainDepth)
    : m_state(std::make_unique<State>())
    , m_rowBytes(rowBytes)
    , m_bytesPerPixel(bytesPerPixel)
    , m_chainDepth(std::max(chainDepth, 1))
{
    m_state->symbols.reserve(kBlockSymbols + 1);
}

ScreenDeflater::~ScreenDeflater() = default;

size_t ScreenDeflater::bound(size_t size)
{
    // Stored blocks at worst: one or more for each block of symbols (at least a byte each),
    // the empty one that ends a stream another may follow, and the writer's spare bytes.
    static_assert(kBlockSymbols >= 16384 && kStoredMax >= 16384);
    return size + 5 * (size / 8192 + 4) + 32;
}

size_t ScreenDeflater::compress(const uchar* data, size_t size, uchar* out, size_t capacity, bool last)
{
    if (size > size_t(std::numeric_limits<qint32>::max()) || capacity < 16)
        return 0;
    State& s = *m_state;
    std::fill(s.head.begin(), s.head.end(), -1);
    std::fill(s.latestShort.begin(), s.latestShort.end(), -1);
    s.symbols.clear();
    s.literalFrequencies.fill(0);
    s.distanceFrequencies.fill(0);

    BitWriter writer(out);
    const uchar* const limit = out + capacity;
    const int n = int(size);
    const int pixel = std::max(1, m_bytesPerPixel);
    const int row = m_rowBytes > 0 && m_rowBytes <= kWindow ? int(m_rowBytes) : pixel;
    int lastDistance = pixel;
    size_t blockStart = 0;
    int p = 0;
    while (p < n) {
        if (s.symbols.size() >= kBlockSymbols) {
            if (!s.flush(writer, data, blockStart, size_t(p), false, limit))
                return 0;
            blockStart = size_t(p);
        }
        if (n - p < kHashBytes) {
            s.literal(data[p++]);
            continue;
        }
        // The longest match along the hash chain (the nearest of equal ones: short distances
        // cost fewer bits), then at the distances screen rows repeat at: the last match's, a
        // pixel, a row. Tried first, these took the place of nearer matches as long.
        const int most = std::min(n - p, kMaxMatch);
        int best = 0, bestDistance = 0;
        const quint32 h = hashOf(data + p);
        // Places along the chain need four equal bytes at least.
        Probe probe(data + p, kMinMatch + 1);
        qint32 candidate = s.head[h];
        for (int depth = 0; depth < m_chainDepth && candidate >= 0 && p - candidate <= kWindow; ++depth) {
            if (probe.admits(data + candidate)) {
                if (const int length = commonLength(data + p, data + candidate, most); length > best) {
                    best = length;
                    bestDistance = p - candidate;
                    if (best >= most)
                        break;
                    probe = Probe(data + p, best + 1);
                }
            }
            const qint32 next = s.previous[size_t(candidate) & (kWindow - 1)];
            if (next >= candidate)
                break;
            candidate = next;
        }
        if (best < most)
            probe = Probe(data + p, best + 1);
        const quint32 shortHash = shortHashOf(data + p);
        if (const qint32 latest = s.latestShort[shortHash];
            best < kHashBytes && latest >= 0 && p - latest <= kWindow && probe.admits(data + latest)) {
            if (const int length = commonLength(data + p, data + latest, most); length > best) {
                best = length;
                bestDistance = p - latest;
                if (best < most)
                    probe = Probe(data + p, best + 1);
            }
        }
        for (const int distance : {lastDistance, pixel, row}) {
            if (best >= most)
                break;
            if (distance > p || !probe.admits(data + p - distance))
                continue;
            if (const int length = commonLength(data + p, data + p - distance, most); length > best) {
                best = length;
                bestDistance = distance;
                if (best < most)
                    probe = Probe(data + p, best + 1);
            }
        }
        s.previous[size_t(p) & (kWindow - 1)] = s.head[h];
        s.head[h] = p;
        s.latestShort[shortHash] = p;
        if (best < kMinMatch) {
            s.literal(data[p++]);
            continue;
        }
        s.match(best, bestDistance);
        lastDistance = bestDistance;
        const int end = p + best;
        const int indexedEnd = std::min(end, n - kHashBytes + 1);
        int at = p + 1;
        if (best > kIndexedInside)
            at = std::max(at, end - 4);
        for (; at < indexedEnd; ++at)
            s.insert(data, at);
        p = end;
    }
    const bool nothing = size == 0;
    if (!nothing && !s.flush(writer, data, blockStart, size, last, limit))
        return 0;
    if (nothing || !last) {
        // An empty stored block: the final one of an empty stream, or the byte-aligned end of a
        // stream that another follows.
        if (writer.position() + 16 > limit)
            return 0;
        writer.put(last ? 1 : 0, 3);
        writer.align();
        writer.put(0xFFFF0000u, 32);
    }
    writer.align();
    return size_t(writer.position() - out);
}

} // namespace tarnwick

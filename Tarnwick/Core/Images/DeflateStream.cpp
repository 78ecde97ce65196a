#include "Tarnwick/Core/Images/DeflateStream.h"

#include "Tarnwick/Core/Images/DeflateTables.h"

#include <QtEndian>

#include <algorithm>
#include <array>

namespace tarnwick::DeflateStream {

namespace {

constexpr int maxCodeLength = 15;
// Codes up to this long are decoded with one table look-up; longer ones are rare.
constexpr int fastBits = 10;
constexpr int endOfBlock = 256;

// Extra bits after each length symbol (257 ... 285) and each distance symbol.
using deflate::distanceExtra;
using deflate::lengthExtra;
// The extra bits after every symbol of the two alphabets, as long as the fixed codes have them
// (symbols past the last valid one are refused after they are read).
constexpr std::array<int, 288> literalExtraBits = [] {
    std::array<int, 288> bits{};
    for (size_t i = 0; i < lengthExtra.size(); ++i)
        bits[257 + i] = lengthExtra[i];
    return bits;
}();
constexpr std::array<int, 32> distanceSymbolExtraBits = [] {
    std::array<int, 32> bits{};
    for (size_t i = 0; i < distanceExtra.size(); ++i)
        bits[i] = distanceExtra[i];
    return bits;
}();
// The order in which a dynamic block stores the lengths of its code-length code.
constexpr std::array<int, 19> codeLengthOrder{16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};

// Bits in deflate's order: from the lowest bit of each byte up. Reading past the end gives
// zeros and leaves overrun() true.
class BitReader {
public:
    explicit BitReader(QByteArrayView data)
        : m_begin(reinterpret_cast<const uchar*>(data.data()))
        , m_next(m_begin)
        , m_end(m_begin + data.size())
    {
    }

    // count <= 32
    quint32 peek(int count)
    {
        if (m_count < count)
            refill();
        return quint32(m_buffer & ((quint64(1) << count) - 1));
    }
    // After a peek of at least count bits.
    void skip(int count)
    {
        m_buffer >>= count;
        m_count -= count;
    }
    quint32 take(int count)
    {
        const quint32 value = peek(count);
        skip(count);
        return value;
    }
    qint64 position() const { return (qint64(m_next - m_begin) + m_zeros) * 8 - m_count; }
    bool overrun() const { return m_zeros != 0 && position() > qint64(m_end - m_begin) * 8; }
    // Continues at a bit position at or after the current one.
    void seek(qint64 position)
    {
        const qint64 bytes = std::min<qint64>(position >> 3, m_end - m_begin);
        m_next = m_begin + bytes;
        m_zeros = (position >> 3) - bytes;
        m_buffer = 0;
        m_count = 0;
        if (const int bits = int(position & 7)) {
            peek(bits);
            skip(bits);
        }
    }

private:
    // Fills the buffer to at least 56 bits.
    void refill()
    {
        if (m_end - m_next >= 8) {
            m_buffer |= qFromLittleEndian<quint64>(m_next) << m_count;
            m_next += (63 - m_count) >> 3;
            m_count |= 56;
            return;
        }
        while (m_count <= 56) {
            quint64 byte = 0;
            if (m_next < m_end)
                byte = *m_next++;
            else
                ++m_zeros;
            m_buffer |= byte << m_count;
            m_count += 8;
        }
    }

    const uchar* m_begin;
    const uchar* m_next;
    const uchar* m_end;
    quint64 m_buffer = 0;
    int m_count = 0;     // bits in m_buffer
    qint64 m_zeros = 0;  // zero bytes read past the end
};

// The lowest `length` bits of code in reverse order (length 1 ... 16).
quint32 reversed(quint32 code, int length)
{
    code = ((code >> 1) & 0x5555) | ((code & 0x5555) << 1);
    code = ((code >> 2) & 0x3333) | ((code & 0x3333) << 2);
    code = ((code >> 4) & 0x0F0F) | ((code & 0x0F0F) << 4);
    code = ((code >> 8) & 0x00FF) | ((code & 0x00FF) << 8);
    return code >> (16 - length);
}

// A canonical Huffman code given by its code lengths.
class Huffman {
public:
    // False for lengths that over-subscribe the code; an incomplete code is allowed (deflate
    // allows a lone distance code).
    // extraBits, when given, holds the extra bits that follow each symbol's code, so that
    // skip() passes over both with one look-up.
    bool build(const quint8* lengths, int symbols, const int* extraBits = nullptr)
    {
        std::array<int, maxCodeLength + 1> count{};
        for (int s = 0; s < symbols; ++s)
            ++count[lengths[s]];
        count[0] = 0;
        int left = 1;
        for (int length = 1; length <= maxCodeLength; ++length) {
            left = 2 * left - count[length];
            if (left < 0)
                return false;
        }
        // Symbols in code order; codes of one length are consecutive numbers, so that a code
        // is found from the first code and the first index of its length.
        std::array<int, maxCodeLength + 2> next{};
        for (int length = 1; length <= maxCodeLength; ++length)
            next[length + 1] = next[length] + count[length];
        for (int s = 0; s < symbols; ++s) {
            if (lengths[s] != 0)
                m_symbols[size_t(next[lengths[s]]++)] = quint16(s);
        }
        quint32 code = 0;
        int index = 0;
        m_fast.fill(0);
        m_skip.fill(0);
        m_extraBits = extraBits;
        for (int length = 1; length <= maxCodeLength; ++length) {
            m_firstCode[size_t(length)] = code;
            m_firstIndex[size_t(length)] = index;
            // Codes of this length, left-aligned to maxCodeLength bits, lie below this limit.
            m_limit[size_t(length)] = (code + quint32(count[length])) << (maxCodeLength - length);
            for (int k = 0; k < count[length] && length <= fastBits; ++k) {
                const quint16 symbol = m_symbols[size_t(index + k)];
                const auto entry = quint16(symbol << 4 | length);
                const auto skipEntry = quint16(symbol << 5 | (length + (extraBits ? extraBits[symbol] : 0)));
                for (quint32 at = reversed(code + quint32(k), length); at < m_fast.size(); at += 1u << length) {
                    m_fast[at] = entry;
                    m_skip[at] = skipEntry;
                }
            }
            code = (code + quint32(count[length])) << 1;
            index += count[length];
        }
        m_symbolCount = index;
        return true;
    }

    // The next symbol, or -1 for bits that are no code.
    int decode(BitReader& in) const
    {
        if (const quint16 entry = m_fast[in.peek(fastBits)]; entry != 0) {
            in.skip(entry & 15);
            return entry >> 4;
        }
        // A code longer than fastBits: its bits, first bit highest, compared with each length's limit.
        const quint32 code = reversed(in.peek(maxCodeLength), maxCodeLength);
        for (int length = fastBits + 1; length <= maxCodeLength; ++length) {
            if (code < m_limit[size_t(length)]) {
                const int index = m_firstIndex[size_t(length)]
                    + int((code >> (maxCodeLength - length)) - m_firstCode[size_t(length)]);
                if (index >= m_symbolCount)
                    return -1;
                in.skip(length);
                return m_symbols[size_t(index)];
            }
        }
        return -1;
    }

    // The next symbol, passed over with the extra bits after it (built with extraBits); -1 for
    // bits that are no code.
    int skip(BitReader& in) const
    {
        // The longest code with its extra bits takes 15 + 13 bits.
        const quint32 bits = in.peek(maxCodeLength + 13);
        if (const quint16 entry = m_skip[bits & ((1u << fastBits) - 1)]; entry != 0) {
            in.skip(entry & 31);
            return entry >> 5;
        }
        const int symbol = decode(in);
        if (symbol >= 0 && m_extraBits)
            in.take(m_extraBits[symbol]);
        return symbol;
    }

private:
    std::array<quint16, 1 << fastBits> m_fast{}; // symbol << 4 | code length; 0: a longer code
    std::array<quint16, 1 << fastBits> m_skip{}; // symbol << 5 | code and extra bits; 0: a longer code
    const int* m_extraBits = nullptr;
    std::array<quint32, maxCodeLength + 1> m_firstCode{};
    std::array<int, maxCodeLength + 1> m_firstIndex{};
    std::array<quint32, maxCodeLength + 1> m_limit{};
    std::array<quint16, 288> m_symbols{}; // in code order
    int m_symbolCount = 0;
};

struct FixedCodes {
    Huffman literals;
    Huffman distances;

    FixedCodes()
    {
        std::array<quint8, 288> lengths{};
        std::fill(lengths.begin(), lengths.begin() + 144, 8);
        std::fill(lengths.begin() + 144, lengths.begin() + 256, 9);
        std::fill(lengths.begin() + 256, lengths.begin() + 280, 7);
        std::fill(lengths.begin() + 280, lengths.end(), 8);
        literals.build(lengths.data(), 288, literalExtraBits.data());
        lengths.fill(5);
        distances.build(lengths.data(), 32, distanceSymbolExtraBits.data());
    }
};

const FixedCodes& fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

bool readDynamicCodes(BitReader& in, Huffman& literals, Huffman& distances)
{
    const int literalCount = int(in.take(5)) + 257;
    const int distanceCount = int(in.take(5)) + 1;
    const int codeLengthCount = int(in.take(4)) + 4;
    if (literalCount > 286 || distanceCount > 30)
        return false;
    std::array<quint8, 19> codeLengthLengths{};
    for (int i = 0; i < codeLengthCount; ++i)
        codeLengthLengths[size_t(codeLengthOrder[size_t(i)])] = quint8(in.take(3));
    Huffman codeLengths;
    if (!codeLengths.build(codeLengthLengths.data(), 19))
        return false;

    std::array<quint8, 286 + 30> lengths{};
    const int total = literalCount + distanceCount;
    for (int i = 0; i < total;) {
        const int symbol = codeLengths.decode(in);
        if (symbol < 0 || in.overrun())
            return false;
        if (symbol < 16) {
            lengths[size_t(i++)] = quint8(symbol);
            continue;
        }
        quint8 value = 0;
        int repeat = 0;
        if (symbol == 16) {
            if (i == 0)
                return false;
            value = lengths[size_t(i - 1)];
            repeat = 3 + int(in.take(2));
        } else if (symbol == 17) {
            repeat = 3 + int(in.take(3));
        } else {
            repeat = 11 + int(in.take(7));
        }
        if (i + repeat > total)
            return false;
        std::fill_n(lengths.begin() + i, repeat, value);
        i += repeat;
    }
    return lengths[endOfBlock] != 0 && literals.build(lengths.data(), literalCount, literalExtraBits.data())
        && distances.build(lengths.data() + literalCount, distanceCount, distanceSymbolExtraBits.data());
}

// Reads the codes of one block up to its end-of-block code; nothing is decompressed. Each code
// is passed over with its extra bits at once: walking a band's stream held up every band.
bool skipCodes(BitReader& in, const Huffman& literals, const Huffman& distances)
{
    for (;;) {
        const int symbol = literals.skip(in);
        if (symbol < 0 || in.overrun())
            return false;
        if (symbol < endOfBlock)
            continue;
        if (symbol == endOfBlock)
            return true;
        if (symbol - 257 >= int(lengthExtra.size()))
            return false;
        const int distance = distances.skip(in);
        if (distance < 0 || distance >= int(distanceExtra.size()))
            return false;
    }
}

} // namespace

std::optional<Tail> findTail(QByteArrayView stream)
{
    BitReader in(stream);
    Huffman literals;
    Huffman distances;
    for (;;) {
        const qint64 start = in.position();
        const bool last = in.take(1) != 0;
        switch (in.take(2)) {
        case 0: {
            in.seek((in.position() + 7) & ~qint64(7));
            const quint32 length = in.take(16);
            if (in.take(16) != (length ^ 0xFFFF))
                return std::nullopt;
            in.seek(in.position() + 8 * qint64(length));
            break;
        }
        case 1:
            if (!skipCodes(in, fixedCodes().literals, fixedCodes().distances))
                return std::nullopt;
            break;
        case 2:
            if (!readDynamicCodes(in, literals, distances) || !skipCodes(in, literals, distances))
                return std::nullopt;
            break;
        default:
            return std::nullopt;
        }
        if (in.overrun())
            return std::nullopt;
        if (last)
            return Tail{start, in.position()};
    }
}

bool makeContinuable(QByteArray& stream)
{
    const std::optional<Tail> tail = findTail(stream);
    if (!tail)
        return false;
    stream.truncate((tail->endBit + 7) / 8);
    char* bytes = stream.data();
    bytes[tail->lastBlockBit >> 3] = char(uchar(bytes[tail->lastBlockBit >> 3]) & ~(1u << (tail->lastBlockBit & 7)));
    // An empty stored block: three zero bits, zeros up to the byte boundary, then the length 0
    // and its complement. Its header fits in the last byte when five bits or fewer are used.
    const int used = int(tail->endBit & 7);
    if (used != 0)
        bytes[stream.size() - 1] = char(uchar(bytes[stream.size() - 1]) & ((1u << used) - 1));
    if (used == 0 || used > 5)
        stream.append('\0');
    stream.append(QByteArrayView("\x00\x00\xff\xff", 4));
    return true;
}

} // namespace tarnwick::DeflateStream

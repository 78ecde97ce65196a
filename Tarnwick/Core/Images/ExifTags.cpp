/*
 * Picks the orientation and the horizontal resolution out of EXIF bytes. readApp1() strips the
 * JPEG prefix and hands the rest to read(), which checks the TIFF header, walks the first
 * directory and fetches its numbers through TiffBytes. A read past the end gives nothing, so a
 * directory cut short still yields the entries before the cut.
 */
#include "Tarnwick/Core/Images/ExifTags.h"

#include <QtEndian>

namespace tarnwick::ExifTags {

namespace {

constexpr quint16 orientationTag = 0x0112;
constexpr quint16 xResolutionTag = 0x011A;
constexpr quint16 resolutionUnitTag = 0x0128;
constexpr quint16 shortType = 3;
constexpr quint16 rationalType = 5;
constexpr qsizetype entrySize = 12;

// Bounds-checked reads in the byte order the data declares.
class TiffBytes {
public:
    TiffBytes(QByteArrayView bytes, bool littleEndian)
        : m_bytes(bytes)
        , m_little(littleEndian)
    {
    }

    std::optional<quint16> u16(qint64 at) const
    {
        // Offsets come from the data as 32-bit numbers and arrive widened to 64 bits, so adding
        // the length cannot wrap round past this check.
        if (at < 0 || at + 2 > m_bytes.size())
            return std::nullopt;
        const uchar* p = reinterpret_cast<const uchar*>(m_bytes.data()) + at;
        return m_little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    }

    std::optional<quint32> u32(qint64 at) const
    {
        if (at < 0 || at + 4 > m_bytes.size())
            return std::nullopt;
        const uchar* p = reinterpret_cast<const uchar*>(m_bytes.data()) + at;
        return m_little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    }

    // A RATIONAL kept elsewhere in the data, whose offset is at `at`; nothing for 0 / 0 and the like.
    std::optional<double> rational(qint64 at) const
    {
        // The eight bytes of a RATIONAL do not fit an entry's four-byte value field, so the field
        // holds their offset from the start of the TIFF data.
        const auto offset = u32(at);
        const auto numerator = offset ? u32(*offset) : std::nullopt;
        const auto denominator = offset ? u32(qint64(*offset) + 4) : std::nullopt;
        if (!numerator || !denominator || *numerator == 0 || *denominator == 0)
            return std::nullopt;
        return double(*numerator) / *denominator;
    }

private:
    QByteArrayView m_bytes;
    bool m_little;
};

} // namespace

std::optional<Facts> read(QByteArrayView tiff)
{
    if (!tiff.startsWith("II") && !tiff.startsWith("MM"))
        return std::nullopt;
    const TiffBytes bytes(tiff, tiff.startsWith("II"));
    const auto firstDirectory = bytes.u32(4);
    const auto count = firstDirectory ? bytes.u16(*firstDirectory) : std::nullopt;
    if (bytes.u16(2) != 42 || !count)
        return std::nullopt;

    Facts facts;
    std::optional<double> resolution;
    quint16 unit = 2; // inches, unless the data says otherwise
    for (int i = 0; i < *count; ++i) {
        // A two-byte count precedes the entries: with the directory at 8, the second entry starts
        // at 8 + 2 + 12 = 22 and its value at 30.
        const qint64 entry = qint64(*firstDirectory) + 2 + i * entrySize;
        const auto tag = bytes.u16(entry);
        const auto type = bytes.u16(entry + 2);
        const auto value = bytes.u16(entry + 8);
        if (!tag || !type || !value)
            break;
        if (*tag == orientationTag && *type == shortType && *value >= 1 && *value <= 8)
            facts.orientation = *value;
        else if (*tag == resolutionUnitTag && *type == shortType)
            unit = *value;
        else if (*tag == xResolutionTag && *type == rationalType)
            resolution = bytes.rational(entry + 8);
    }
    // Worked out after the loop because the unit may follow the resolution; 100 dots per
    // centimetre become 254 per inch.
    if (resolution && unit == 2)
        facts.dotsPerInch = *resolution;
    else if (resolution && unit == 3)
        facts.dotsPerInch = *resolution * 2.54;
    return facts;
}

std::optional<Facts> readApp1(QByteArrayView segment)
{
    static constexpr char header[] = "Exif\0";
    const QByteArrayView exif(header, sizeof header); // "Exif" and two NULs
    if (!segment.startsWith(exif))
        return std::nullopt;
    // Offsets inside count from the byte order mark, so the prefix has to go first.
    return read(segment.sliced(exif.size()));
}

} // namespace tarnwick::ExifTags

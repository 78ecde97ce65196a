#pragma once

// Reading and hand-making PNG chunks, for tests that need to see or forge what a file says.

#include <QByteArray>
#include <QList>

#include <zlib.h>

#include <optional>

namespace brackwen::testing {

inline quint32 bigEndian32(const char* p)
{
    return (quint32(uchar(p[0])) << 24) | (quint32(uchar(p[1])) << 16) | (quint32(uchar(p[2])) << 8) | uchar(p[3]);
}

inline QByteArray bigEndianBytes(quint32 v)
{
    const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    return QByteArray(b, 4);
}

// The data of the first chunk of that type, if the file has one.
inline std::optional<QByteArray> pngChunk(const QByteArray& png, const char* type)
{
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        const quint32 length = bigEndian32(png.constData() + at);
        if (png.mid(at + 4, 4) == type)
            return png.mid(at + 8, length);
        at += 12 + qsizetype(length);
    }
    return std::nullopt;
}

inline QList<QByteArray> pngChunkTypes(const QByteArray& png)
{
    QList<QByteArray> types;
    qsizetype at = 8;
    while (at + 12 <= png.size()) {
        types.append(png.mid(at + 4, 4));
        at += 12 + qsizetype(bigEndian32(png.constData() + at));
    }
    return types;
}

inline QByteArray pngChunkBytes(const char* type, const QByteArray& data)
{
    const QByteArray body = QByteArray(type, 4) + data;
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(body.constData()), uInt(body.size()));
    return bigEndianBytes(quint32(data.size())) + body + bigEndianBytes(quint32(crc));
}

// An 8-bit RGB PNG made by hand: the header may claim any size, the rows are `rows` as given
// (filter byte included), and pHYs is written only when dots per metre are given.
inline QByteArray handMadePng(quint32 width, quint32 height, const QByteArray& rows,
                              std::optional<quint32> dotsPerMetre = std::nullopt)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);
    QByteArray ihdr = bigEndianBytes(width) + bigEndianBytes(height);
    ihdr.append(char(8)).append(char(2)).append(char(0)).append(char(0)).append(char(0));
    png += pngChunkBytes("IHDR", ihdr);
    if (dotsPerMetre)
        png += pngChunkBytes("pHYs", bigEndianBytes(*dotsPerMetre) + bigEndianBytes(*dotsPerMetre) + QByteArray(1, 1));
    uLongf size = compressBound(uLong(rows.size()));
    QByteArray packed(qsizetype(size), '\0');
    compress(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(rows.constData()),
             uLong(rows.size()));
    packed.truncate(qsizetype(size));
    png += pngChunkBytes("IDAT", packed);
    png += pngChunkBytes("IEND", QByteArray());
    return png;
}

// Rows of a width x height RGB image of one colour, each with filter byte 0.
inline QByteArray solidRgbRows(int width, int height, uchar r, uchar g, uchar b)
{
    QByteArray rows;
    for (int y = 0; y < height; ++y) {
        rows.append(char(0));
        for (int x = 0; x < width; ++x)
            rows.append(char(r)).append(char(g)).append(char(b));
    }
    return rows;
}

} // namespace brackwen::testing

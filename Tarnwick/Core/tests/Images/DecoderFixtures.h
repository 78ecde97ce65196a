#pragma once

// Files for the decoder tests: the hostile ones kept in fixtures/, busy pictures and hand-made
// EXIF data.

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/tests/Images/PngChunks.h"

#include <QByteArray>
#include <QColorSpace>
#include <QFile>
#include <QImage>
#include <QString>
#include <QtEndian>

namespace brackwen::testing {

inline QByteArray fixture(const char* name)
{
    QFile file(QStringLiteral(BRACKWEN_CORE_FIXTURES "/") + QLatin1StringView(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A picture the codecs cannot shrink to nothing: a gradient with some noise.
inline QImage busy(int width, int height)
{
    QImage image(width, height, tarnwick::Bitmap::standardFormat);
    quint32 seed = 7;
    for (int y = 0; y < height; ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < width; ++x, p += 4) {
            seed = seed * 1664525u + 1013904223u;
            p[0] = uchar(x * 255 / width);
            p[1] = uchar(y * 255 / height);
            p[2] = uchar(seed >> 24);
            p[3] = 255;
        }
    }
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

inline QByteArray bigEndian16(quint16 value)
{
    QByteArray bytes(2, '\0');
    qToBigEndian(value, bytes.data());
    return bytes;
}

// EXIF data (big-endian TIFF) with IFD0 holding the orientation, the horizontal resolution as
// numerator / denominator and the resolution unit (2 inches, 3 centimetres).
inline QByteArray exifData(quint16 orientation, quint32 numerator, quint32 denominator, quint16 unit = 2)
{
    const auto entry = [](quint16 tag, quint16 type, quint32 value) {
        return bigEndian16(tag) + bigEndian16(type) + bigEndianBytes(1)
               + (type == 3 ? bigEndian16(quint16(value)) + QByteArray(2, '\0') : bigEndianBytes(value));
    };
    const quint32 rationalAt = 8 + 2 + 3 * 12 + 4;
    return QByteArray("MM\0\x2a", 4) + bigEndianBytes(8) + bigEndian16(3) + entry(0x0112, 3, orientation)
           + entry(0x011a, 5, rationalAt) + entry(0x0128, 3, unit) + bigEndianBytes(0)
           + bigEndianBytes(numerator) + bigEndianBytes(denominator);
}

// A JPEG (as the encoder writes it, JFIF first) with an APP1 EXIF segment after the JFIF one,
// or in its place.
inline QByteArray jpegWithExif(const QByteArray& jpeg, const QByteArray& exif, bool keepJfif)
{
    const int jfifLength = qFromBigEndian<quint16>(jpeg.constData() + 4);
    const QByteArray jfif = jpeg.mid(2, 2 + jfifLength);
    const QByteArray app1 = QByteArray("\xff\xe1", 2) + bigEndian16(quint16(2 + 6 + exif.size()))
                            + QByteArray("Exif\0\0", 6) + exif;
    return jpeg.left(2) + (keepJfif ? jfif : QByteArray()) + app1 + jpeg.mid(4 + jfifLength);
}

} // namespace brackwen::testing

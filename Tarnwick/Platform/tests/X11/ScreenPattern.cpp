/*
 * Makes a test picture whose pixels follow from their position, and compares what was captured
 * with it. One formula feeds both the image in memory and the drawing on an X window, so a shifted
 * or misplaced capture shows up as wrong colours. Window dumps are turned into images of the same
 * format, and the comparison describes the first pixel that differs.
 */
#include "ScreenPattern.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QtEndian>

#include <vector>

namespace tarnwick::testing {

// Red and green repeat every 256 pixels; the shifted terms change blue from one such tile to the
// next. At (300, 10) red is 44, green 10 and blue (900 + 70 + 50) & 0xff = 252.
QRgb patternPixel(int x, int y)
{
    return qRgb(x & 0xff, y & 0xff, (x * 3 + y * 7 + (x >> 8) * 50 + (y >> 8) * 90) & 0xff);
}

// The origin is the pattern position of the image's top left pixel, so a part of a window can be
// compared without building the whole.
QImage patternImage(QSize size, QPoint origin)
{
    QImage image(size, QImage::Format_RGB32);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < size.width(); ++x)
            line[x] = patternPixel(origin.x() + x, origin.y() + y);
    }
    return image;
}

// The server handles a connection's requests in order, so once this reply is in, everything sent
// before it has been carried out.
void sync(const XcbConnection& x)
{
    x.reply(xcb_get_input_focus_reply, xcb_get_input_focus(x.get()));
}

// Colours follow the position in the window, not in rect, so separately painted parts fit
// together.
void paintPattern(const XcbConnection& x, xcb_window_t window, const QRect& rect)
{
    const xcb_gcontext_t gc = xcb_generate_id(x.get());
    xcb_create_gc(x.get(), gc, window, 0, nullptr);
    // Rows per request within the server's request size (bytes, less the request's head).
    const qint64 maximumBytes = qint64(xcb_get_maximum_request_length(x.get())) * 4 - 64;
    // At 1920 pixels a row takes 7680 bytes, so a limit of 262076 bytes allows 34 rows per
    // request. At least one row is sent each time, or the loop would never advance.
    const int rows = int(std::max<qint64>(1, maximumBytes / (qint64(rect.width()) * 4)));
    for (int top = 0; top < rect.height(); top += rows) {
        const int height = std::min(rows, rect.height() - top);
        std::vector<quint32> pixels(size_t(rect.width()) * size_t(height));
        for (int y = 0; y < height; ++y) {
            for (int column = 0; column < rect.width(); ++column)
                pixels[size_t(y) * size_t(rect.width()) + size_t(column)]
                    = patternPixel(rect.x() + column, rect.y() + top + y) & 0xffffff;
        }
        xcb_put_image(x.get(), XCB_IMAGE_FORMAT_Z_PIXMAP, window, gc, uint16_t(rect.width()), uint16_t(height),
                      int16_t(rect.x()), int16_t(rect.y() + top), 0, 24, uint32_t(pixels.size() * 4),
                      reinterpret_cast<const uint8_t*>(pixels.data()));
    }
    xcb_free_gc(x.get(), gc);
    sync(x);
}

std::optional<QImage> readXwd(const QByteArray& dump)
{
    constexpr int headerWords = 25;
    if (dump.size() < headerWords * 4)
        return std::nullopt;
    const auto word = [&](int index) { return qFromBigEndian<quint32>(dump.constData() + index * 4); };
    const quint32 headerSize = word(0), format = word(2), width = word(4), height = word(5), byteOrder = word(7),
                  bitsPerPixel = word(11), bytesPerLine = word(12), redMask = word(14), greenMask = word(15),
                  blueMask = word(16), colours = word(19);
    // The pixels follow the header and a colour table of 12 bytes per entry. The sums are done in
    // 64 bits so that large header values cannot wrap round and pass the size check.
    const qint64 start = qint64(headerSize) + qint64(colours) * 12;
    if (format != 2 || (bitsPerPixel != 32 && bitsPerPixel != 24)
        || dump.size() < start + qint64(bytesPerLine) * height)
        return std::nullopt;
    // Moves a colour's bits down to the bottom: mask 0xff00 takes 0x34 out of 0x123456. An empty
    // mask gives 0 instead of looping for ever.
    const auto channel = [](quint32 pixel, quint32 mask) {
        int shift = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++shift;
        }
        return int((pixel >> shift) & mask);
    };
    QImage image(int(width), int(height), QImage::Format_RGB32);
    const int bytes = int(bitsPerPixel / 8);
    for (quint32 y = 0; y < height; ++y) {
        const auto* row = reinterpret_cast<const uchar*>(dump.constData() + start + qint64(y) * bytesPerLine);
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(int(y)));
        for (quint32 x = 0; x < width; ++x) {
            quint32 pixel = 0;
            for (int i = 0; i < bytes; ++i) {
                // The header is always big-endian, but the pixels have an order of their own: with
                // order 0 the bytes 56 34 12 make 0x123456, otherwise 12 34 56 do.
                const int shift = byteOrder == 0 ? 8 * i : 8 * (bytes - 1 - i);
                pixel |= quint32(row[x * bytes + quint32(i)]) << shift;
            }
            line[x] = qRgb(channel(pixel, redMask), channel(pixel, greenMask), channel(pixel, blueMask));
        }
    }
    return image;
}

// An empty string means the pictures are equal. Rows are searched from the top and each from the
// left.
std::string firstDifference(const QImage& expected, const QImage& actual)
{
    if (expected.size() != actual.size())
        return QStringLiteral("size %1x%2 where %3x%4 was expected")
            .arg(actual.width()).arg(actual.height()).arg(expected.width()).arg(expected.height())
            .toStdString();
    const QImage a = expected.convertToFormat(QImage::Format_RGB32);
    const QImage b = actual.convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < a.height(); ++y) {
        const auto* lineA = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* lineB = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            // The top byte is left out, so alpha never counts as a difference.
            if ((lineA[x] & 0xffffff) != (lineB[x] & 0xffffff))
                return QStringLiteral("pixel (%1, %2): #%3 where #%4 was expected")
                    .arg(x).arg(y)
                    .arg(lineB[x] & 0xffffff, 6, 16, QLatin1Char('0'))
                    .arg(lineA[x] & 0xffffff, 6, 16, QLatin1Char('0'))
                    .toStdString();
        }
    }
    return {};
}

} // namespace tarnwick::testing

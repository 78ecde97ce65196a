/*
 * Turns the raw bytes of an X image into rows of R, G, B, A bytes. format() joins the server's
 * setup data with the masks of a visual into one PixelFormat, and that value steers each later
 * step. toImage() allocates an image and hands it to convert(), which takes a pass over whole
 * 32-bit words for the one common layout and decodes channel by channel for the others.
 * convertInPlace() runs the word pass over the caller's own buffer, so convertsInPlace() has to be
 * asked first.
 */
#include "Tarnwick/Platform/X11/XcbPixels.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QColorSpace>
#include <QSysInfo>
#include <bit>

namespace tarnwick {

int PixelFormat::bytesPerLine(int width) const
{
    // Rounds the row up to a multiple of scanlinePad: 5 pixels of 24 bits are 120 bits, padded to
    // 128 for a pad of 32, so 16 bytes. The 64-bit product keeps a large width from overflowing
    // before the division.
    const qint64 bits = qint64(width) * bitsPerPixel;
    return int((bits + scanlinePad - 1) / scanlinePad * scanlinePad / 8);
}

namespace XcbPixels {

namespace {

// Looks only under the requested depth, so a visual that the screen lists under another depth
// gives nothing.
std::optional<xcb_visualtype_t> visualType(const xcb_screen_t& screen, xcb_visualid_t visual, uint8_t depth)
{
    for (auto d = xcb_screen_allowed_depths_iterator(&screen); d.rem > 0; xcb_depth_next(&d)) {
        if (d.data->depth != depth)
            continue;
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem > 0; xcb_visualtype_next(&v)) {
            if (v.data->visual_id == visual)
                return *v.data;
        }
    }
    return std::nullopt;
}

// 0 ... 255 from the bits under the mask.
inline uint8_t channel(quint32 pixel, quint32 mask)
{
    // A zero mask would make the shift below 32 bits wide, which is undefined, and then divide by
    // zero.
    if (mask == 0)
        return 0;
    const int shift = std::countr_zero(mask);
    const quint32 maximum = mask >> shift;
    const quint32 value = (pixel & mask) >> shift;
    // Scales to 8 bits, rounding to nearest. With the mask 0xf800 the maximum is 31, so 31 gives
    // 255 and 16 gives (4080 + 15) / 31 = 132.
    return uint8_t((value * 255 + maximum / 2) / maximum);
}

inline quint32 readPixel(const uchar* p, int bytes, bool lsbFirst)
{
    quint32 value = 0;
    for (int i = 0; i < bytes; ++i) {
        // The bytes 0x34 0x12 become 0x1234 when the low byte comes first and 0x3412 otherwise.
        const int shift = lsbFirst ? 8 * i : 8 * (bytes - 1 - i);
        value |= quint32(p[i]) << shift;
    }
    return value;
}

bool isCommonLayout(const PixelFormat& format)
{
    // Words read in host order, written as R, G, B, A bytes: a little-endian host only.
    return QSysInfo::ByteOrder == QSysInfo::LittleEndian && format.lsbFirst && format.bitsPerPixel == 32
        && format.redMask == 0xff0000 && format.greenMask == 0x00ff00 && format.blueMask == 0x0000ff;
}

// 0xAARRGGBB words to R, G, B, A bytes: one pass that the compiler vectorises. At depth 24
// the top byte is whatever the server left there, so it is made opaque.
struct CommonPixel {
    quint32 alphaFill;
    quint32 keep;

    explicit CommonPixel(bool hasAlpha)
        : alphaFill(hasAlpha ? 0 : 0xff000000u), keep(hasAlpha ? 0xff00ff00u : 0x0000ff00u)
    { }
    // Green and alpha stay where they are while red and blue change places: 0xff112233 becomes
    // 0xff332211, which a little-endian host stores as 11 22 33 ff.
    quint32 operator()(quint32 v) const { return alphaFill | (v & keep) | ((v >> 16) & 0xffu) | ((v & 0xffu) << 16); }
};

void convertCommon(const uchar* data, int width, int height, int stride, bool hasAlpha, QImage& image)
{
    const CommonPixel pixel(hasAlpha);
    for (int y = 0; y < height; ++y) {
        const auto* source = reinterpret_cast<const quint32*>(data + qint64(y) * stride);
        auto* target = reinterpret_cast<quint32*>(image.scanLine(y));
        for (int x = 0; x < width; ++x)
            target[x] = pixel(source[x]);
    }
}

void convertAny(const uchar* data, int width, int height, const PixelFormat& format, QImage& image)
{
    const int bytes = format.bitsPerPixel / 8;
    const int stride = format.bytesPerLine(width);
    const quint32 colours = format.redMask | format.greenMask | format.blueMask;
    // Alpha has no mask of its own in the visual, so it is taken as the bits the colours leave
    // over. Zero here marks an opaque format, for which the loop writes 255.
    const quint32 alphaMask = format.hasAlpha() ? ~colours : 0;
    for (int y = 0; y < height; ++y) {
        // Each row starts again from the stride, which skips the padding after the last pixel.
        const uchar* source = data + qint64(y) * stride;
        uchar* target = image.scanLine(y);
        for (int x = 0; x < width; ++x, source += bytes, target += 4) {
            const quint32 pixel = readPixel(source, bytes, format.lsbFirst);
            target[0] = channel(pixel, format.redMask);
            target[1] = channel(pixel, format.greenMask);
            target[2] = channel(pixel, format.blueMask);
            target[3] = alphaMask ? channel(pixel, alphaMask) : 255;
        }
    }
}

} // namespace

std::optional<PixelFormat> format(const XcbConnection& x, xcb_visualid_t visual, uint8_t depth)
{
    // Without a screen the dereference further down would be of a null pointer.
    if (!x.screen())
        return std::nullopt;
    const xcb_setup_t* setup = xcb_get_setup(x.get());
    PixelFormat result;
    result.depth = depth;
    result.lsbFirst = setup->image_byte_order == XCB_IMAGE_ORDER_LSB_FIRST;
    // The members of PixelFormat have plausible defaults, so only this flag tells whether the
    // server listed the depth.
    bool found = false;
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem > 0; xcb_format_next(&f)) {
        if (f.data->depth == depth) {
            result.bitsPerPixel = f.data->bits_per_pixel;
            result.scanlinePad = f.data->scanline_pad;
            found = true;
        }
    }
    const auto type = visualType(*x.screen(), visual, depth);
    if (!found || !type || (type->_class != XCB_VISUAL_CLASS_TRUE_COLOR && type->_class != XCB_VISUAL_CLASS_DIRECT_COLOR))
        return std::nullopt;
    if (result.bitsPerPixel != 16 && result.bitsPerPixel != 24 && result.bitsPerPixel != 32)
        return std::nullopt;
    result.redMask = type->red_mask;
    result.greenMask = type->green_mask;
    result.blueMask = type->blue_mask;
    return result;
}

QImage toImage(const uchar* data, int width, int height, const PixelFormat& format)
{
    QImage image(width, height, Bitmap::standardFormat);
    // A null image has no scan lines to write to.
    if (image.isNull())
        return image;
    convert(data, format, image);
    image.setColorSpace(QColorSpace(QColorSpace::SRgb));
    return image;
}

void convert(const uchar* data, const PixelFormat& format, QImage& image)
{
    // The stride comes from the width of the image, so the data must have been laid out for
    // exactly that width.
    if (isCommonLayout(format))
        convertCommon(data, image.width(), image.height(), format.bytesPerLine(image.width()), format.hasAlpha(), image);
    else
        convertAny(data, image.width(), image.height(), format, image);
}

bool convertsInPlace(const PixelFormat& format)
{
    return isCommonLayout(format);
}

void convertInPlace(uchar* data, int width, int height, const PixelFormat& format)
{
    // The assertion is gone in builds without debug checks, so the caller has to make sure of the
    // layout.
    Q_ASSERT(convertsInPlace(format));
    const CommonPixel pixel(format.hasAlpha());
    const qint64 stride = format.bytesPerLine(width);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<quint32*>(data + y * stride);
        // Source and target pixels are both 4 bytes, so each word is read before it is overwritten
        // and no other pixel is touched.
        for (int x = 0; x < width; ++x)
            row[x] = pixel(row[x]);
    }
}

} // namespace XcbPixels

} // namespace tarnwick

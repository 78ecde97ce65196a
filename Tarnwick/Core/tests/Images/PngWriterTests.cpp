/*
 * Checks that PngWriter turns an image into a PNG that gives back the same pixels, stays about as
 * small as libpng's and does not depend on the thread count. A typical test synthesises an image,
 * writes it, and decodes the file with up to three independent readers: Qt, libspng and libpng.
 * The last two return straight alpha, so premultiplied() brings their result back to the bitmap's
 * form before firstDifferentRow() compares it byte for byte. A second path encodes the same
 * picture with libpng to get a reference size, and pngChunk() shows how the file is marked.
 */
#include "Tarnwick/Core/Images/PngWriter.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/Core/tests/Images/PngChunks.h"
#include "bench/SyntheticPhoto.h"
#include "bench/SyntheticScreenshot.h"
#include "bench/SyntheticTerminal.h"

#include <QColorSpace>
#include <QPainter>

#include <png.h>
#include <spng.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

using namespace tarnwick;
using namespace brackwen::testing;

namespace {

// Lets unique_ptr own the C context, so that the early returns in decodeWithSpng() free it too.
struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// Decoded by libspng alone: straight 8-bit RGBA, as stored.
std::optional<QImage> decodeWithSpng(const QByteArray& png)
{
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    spng_set_png_buffer(ctx.get(), png.constData(), size_t(png.size()));
    spng_ihdr header{};
    size_t size = 0;
    // The header comes first because it sizes the image; the second call gives the byte count the
    // decoder expects, four per pixel here: 1280 x 1600 needs 8,192,000.
    if (spng_get_ihdr(ctx.get(), &header) != 0 || spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &size) != 0)
        return std::nullopt;
    QImage image(int(header.width), int(header.height), QImage::Format_RGBA8888);
    // Rows of RGBA8888 are whole multiples of four bytes, so QImage adds no padding and the
    // decoder can fill the image as one block. An RGB file without a tRNS chunk gets alpha 255
    // everywhere.
    if (spng_decode_image(ctx.get(), image.bits(), size, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
        return std::nullopt;
    return image;
}

// Decoded by libpng alone (its simplified API): straight 8-bit RGBA, as stored.
std::optional<QImage> decodeWithLibpng(const QByteArray& png)
{
    png_image info{};
    // libpng checks the version before it reads anything and wants the rest of the struct zeroed,
    // hence the {} above.
    info.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&info, png.constData(), size_t(png.size())))
        return std::nullopt;
    // The begin call fills in the file's own format; setting another one before the finish call
    // asks libpng to convert, so an RGB file also arrives as four bytes per pixel, with alpha 255.
    info.format = PNG_FORMAT_RGBA;
    QImage image(int(info.width), int(info.height), QImage::Format_RGBA8888);
    // The stride is counted in components, which for 8-bit ones equals bytes; being positive, it
    // puts the top row first.
    if (!png_image_finish_read(&info, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        png_image_free(&info);
        return std::nullopt;
    }
    return image;
}

// libpng's write callback: the io pointer is the QByteArray that encodeWithLibpng() registered, so
// the file grows in memory piece by piece.
void appendToBytes(png_structp png, png_bytep data, size_t size)
{
    static_cast<QByteArray*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), qsizetype(size));
}

// A null flush callback would select libpng's default, which takes the io pointer for a FILE*;
// here it is a QByteArray.
void flushNothing(png_structp) {}

// libpng at level 6 with its default filters, given the rows the writer stores: RGB when
// opaque, straight RGBA otherwise. Only C objects live between setjmp and libpng's longjmp.
bool encodeWithLibpng(const QImage& rows, bool withAlpha, QByteArray* out)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Either creation may have failed; png_destroy_write_struct accepts a pointer to null, so one
    // path covers both.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    // setjmp returns 0 at first and non-zero when a later libpng call fails and jumps back here.
    // It has to precede those calls, since an error with no jump target aborts the process. After
    // a failure `out` may hold part of a file.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, out, appendToBytes, flushNothing);
    // The colour type must match the layout of `rows`: libpng reads width x 3 or width x 4 bytes
    // from each, so padding that QImage adds after an RGB888 row is never read.
    png_set_IHDR(png, info, png_uint_32(rows.width()), png_uint_32(rows.height()), 8,
                 withAlpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 6);
    png_write_info(png, info);
    for (int y = 0; y < rows.height(); ++y)
        png_write_row(png, rows.constScanLine(y));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// Size of the reference file, or 0 if libpng failed, which callers must rule out before comparing.
// Qt undoes the premultiplication here, so libpng compresses straight values as the writer does.
qsizetype libpngSize(const QImage& standard, bool withAlpha)
{
    QByteArray png;
    const QImage rows = standard.convertToFormat(withAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    return encodeWithLibpng(rows, withAlpha, &png) ? png.size() : 0;
}

// A captured window: the picture on a transparent margin with the window shadow, at 2x.
QImage windowCapture(const QImage& window)
{
    return ImageProcessing::addShadow(window, ImageProcessing::Shadow::window, 2).value().convertToFormat(Bitmap::standardFormat);
}

// A chart as plotting tools draw it: a grey panel with white grid lines, steep anti-aliased
// lines in five colours with round markers.
QImage chart(int width, int height)
{
    QImage image(width, height, Bitmap::standardFormat);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // Every measure is a share of the width or height, so the chart keeps its look at any size. At
    // 1400 x 1400 the panel starts at x = 168 and is 952 wide.
    const QRectF panel(width * 0.12, height * 0.05, width * 0.68, height * 0.85);
    painter.fillRect(panel, QColor(235, 235, 235));
    painter.setPen(QPen(Qt::white, width / 700.0));
    // Seven lines each way at the eighths of the panel; its borders, i = 0 and i = 8, get none. At
    // 1400 the first vertical one is at 168 + 119 = 287.
    for (int i = 1; i < 8; ++i) {
        const double x = panel.left() + panel.width() * i / 8, y = panel.top() + panel.height() * i / 8;
        painter.drawLine(QPointF(x, panel.top()), QPointF(x, panel.bottom()));
        painter.drawLine(QPointF(panel.left(), y), QPointF(panel.right(), y));
    }
    const QColor colours[] = {{248, 118, 109}, {163, 165, 0}, {0, 191, 125}, {0, 176, 246}, {231, 107, 243}};
    for (int c = 0; c < 5; ++c) {
        QPolygonF line;
        for (int k = 0; k < 5; ++k) {
            // The first point has no rise, so the five lines start at 0.1, 0.25, 0.4, 0.55 and 0.7
            // of the panel's height. The later points swing by up to half that height, with c
            // shifting the phase so that the lines cross.
            const double rise = k > 0 ? 0.5 * std::sin(k * 0.9 + c) : 0;
            line << QPointF(panel.left() + panel.width() * (0.05 + 0.225 * k), panel.bottom() - panel.height() * (0.1 + 0.15 * c + rise));
        }
        painter.setPen(QPen(colours[c], width / 500.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(line);
        painter.setBrush(colours[c]);
        for (const QPointF& point : line)
            painter.drawEllipse(point, width / 250.0, width / 250.0);
    }
    // The painter has to let go of the image before it is returned.
    painter.end();
    return image;
}

// An application icon: a rounded body with a vertical gradient and a lens with a radial one,
// on a transparent ground.
QImage icon(int size)
{
    QImage image(size, size, Bitmap::standardFormat);
    // A new QImage holds undefined pixels, so the ground must be cleared before anything is
    // blended onto it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // The gradient spans the whole icon while the body covers only 0.25 to 0.8 of it, so the two
    // end colours themselves do not appear.
    QLinearGradient body(0, 0, 0, size);
    body.setColorAt(0, QColor(90, 90, 100));
    body.setColorAt(1, QColor(30, 30, 40));
    painter.setBrush(body);
    painter.drawRoundedRect(QRectF(size * 0.1, size * 0.25, size * 0.8, size * 0.55), size * 0.08, size * 0.08);
    QRadialGradient lens(size * 0.5, size * 0.52, size * 0.2);
    lens.setColorAt(0, QColor(120, 170, 230));
    lens.setColorAt(0.7, QColor(20, 40, 80));
    lens.setColorAt(1, QColor(200, 200, 210));
    painter.setBrush(lens);
    painter.drawEllipse(QPointF(size * 0.5, size * 0.52), size * 0.2, size * 0.2);
    // This highlight is translucent but lies wholly on the opaque lens, so the pixels stay opaque;
    // partial alpha comes from the anti-aliased outline of the body.
    painter.setBrush(QColor(255, 255, 255, 120));
    painter.drawEllipse(QPointF(size * 0.44, size * 0.45), size * 0.05, size * 0.04);
    painter.end();
    return image;
}

// Premultiplies with exact rounding, independently of Qt.
QImage premultiplied(const QImage& straight)
{
    // The input must be four bytes per pixel with alpha last. Straight 128 at alpha 128 gives
    // 64.25, stored as 64; alpha 0 gives 0 and alpha 255 leaves the channel as it is.
    QImage out(straight.size(), Bitmap::standardFormat);
    for (int y = 0; y < straight.height(); ++y) {
        const uchar* s = straight.constScanLine(y);
        uchar* d = out.scanLine(y);
        for (int i = 0; i < straight.width() * 4; i += 4) {
            const int a = s[i + 3];
            for (int c = 0; c < 3; ++c)
                d[i + c] = uchar(std::lround(s[i + c] * a / 255.0));
            d[i + 3] = uchar(a);
        }
    }
    return out;
}

// Returns -1 when all rows match. Both images must hold four bytes per pixel and have the same
// size, as only a's size is read. Padding after a row is left out of the comparison.
int firstDifferentRow(const QImage& a, const QImage& b)
{
    for (int y = 0; y < a.height(); ++y)
        if (std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(a.width()) * 4) != 0)
            return y;
    return -1;
}

// IHDR data is four bytes of width, four of height, the bit depth at 8 and the colour type at 9: 2
// is RGB, 6 is RGBA. The file must have an IHDR chunk.
uchar colourType(const QByteArray& png)
{
    return uchar(pngChunk(png, "IHDR")->at(9));
}

} // namespace

// Three readers with separate code have to agree, so an error in the file cannot hide behind one
// lenient decoder. Qt's result is converted by Qt, the other two by premultiplied().
TEST(PngWriter, ScreenshotDecodesExactlyWithQtLibspngAndLibpng)
{
    // Large enough to be split into several bands on a machine with several cores.
    const QImage shot = brackwen::bench::SyntheticScreenshot::make(1280, 1600);
    const auto png = PngWriter::write(shot, 144);
    ASSERT_TRUE(png);
    EXPECT_EQ(colourType(*png), 2) << "an opaque picture is stored as RGB";

    QImage byQt;
    ASSERT_TRUE(byQt.loadFromData(*png, "PNG"));
    EXPECT_EQ(firstDifferentRow(byQt.convertToFormat(Bitmap::standardFormat), shot), -1);

    const auto bySpng = decodeWithSpng(*png);
    ASSERT_TRUE(bySpng);
    EXPECT_EQ(firstDifferentRow(premultiplied(*bySpng), shot), -1);

    const auto byLibpng = decodeWithLibpng(*png);
    ASSERT_TRUE(byLibpng);
    EXPECT_EQ(firstDifferentRow(premultiplied(*byLibpng), shot), -1);
}

// Content that the writer filters and compresses in different ways (unfiltered at the dense
// level, Sub, per row; run-length coding for photographs, stored blocks for noise), each in an
// image of four bands.
TEST(PngWriter, EveryKindOfContentDecodesExactly)
{
    // Builds an image from a function that returns straight RGBA for each position. The generator
    // restarts from the same seed for each image, so the noise repeats from run to run. Channels
    // must not be negative, because only the upper end is clamped.
    const auto make = [](auto pixel) {
        QImage image(1024, 1024, Bitmap::standardFormat);
        std::mt19937 random(3);
        for (int y = 0; y < image.height(); ++y) {
            uchar* p = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x, p += 4) {
                const std::array<int, 4> rgba = pixel(x, y, random);
                const int a = rgba[3];
                // Division rounds down, so no channel exceeds its alpha, as premultiplied pixels
                // require: 200 at alpha 100 becomes 78.
                for (int c = 0; c < 3; ++c)
                    p[c] = uchar(std::min(rgba[size_t(c)], 255) * a / 255);
                p[3] = uchar(a);
            }
        }
        return image;
    };
    using Random = std::mt19937;
    // The expected colour type follows from the alpha: 6 where some pixel is below 255, otherwise
    // 2.
    const struct {
        const char* what;
        QImage image;
        uchar colourType;
    } cases[] = {
        {"noise", make([](int, int, Random& r) { return std::array{int(r() % 256), int(r() % 256), int(r() % 256), 255}; }), 2},
        {"noise with alpha",
         make([](int, int, Random& r) { return std::array{int(r() % 256), int(r() % 256), int(r() % 256), int(r() % 256)}; }),
         6},
        {"flat areas and glyph-like marks",
         make([](int x, int y, Random&) {
             // Cells of 3 x 5 pixels, one in seven along a row marked, in every other stripe of 16
             // rows. The integer division x / 256 steps the background's blue through 240, 220,
             // 200 and 180.
             const bool mark = (x / 3 + y / 5) % 7 == 0 && (y / 16) % 2 == 0;
             return mark ? std::array{30, 30, 30, 255} : std::array{236, 236, 240 - (x / 256) * 20, 255};
         }),
         2},
        {"dithered gradient",
         make([](int x, int y, Random& r) {
             // One offset of -1, 0 or 1 is shared by the three channels of a pixel, so
             // neighbouring pixels differ slightly even where the gradient itself is level.
             const int d = int(r() % 3) - 1;
             return std::array{40 + x / 8 + d, 70 + y / 10 + d, 120 + d, 255};
         }),
         2},
        {"smooth photo-like area with soft edges",
         make([](int x, int y, Random& r) {
             const double v = std::sin(x * 0.013) * std::cos(y * 0.017);
             // Alpha climbs from 10 at x = 0 to 244 at x = 39 and is 255 from there on, so a
             // single image has both a translucent edge and a large opaque area.
             const int a = x < 40 ? 6 * x + 10 : 255;
             return std::array{int(128 + 100 * v) + int(r() % 5), int(90 + 60 * v), int(160 - 80 * v), a};
         }),
         6},
        {"terminal", brackwen::bench::SyntheticTerminal::make(1024, 1024), 2},
        {"photograph", brackwen::bench::SyntheticPhoto::make(1024, 1024), 2},
        {"window capture with a shadow", windowCapture(brackwen::bench::SyntheticScreenshot::make(800, 800)), 6},
    };
    for (const auto& c : cases) {
        const auto png = PngWriter::write(c.image, 72);
        ASSERT_TRUE(png) << c.what;
        EXPECT_EQ(colourType(*png), c.colourType) << c.what;
        QImage byQt;
        ASSERT_TRUE(byQt.loadFromData(*png, "PNG")) << c.what;
        EXPECT_EQ(firstDifferentRow(byQt.convertToFormat(Bitmap::standardFormat), c.image), -1) << c.what;
        const auto bySpng = decodeWithSpng(*png);
        ASSERT_TRUE(bySpng) << c.what;
        EXPECT_EQ(firstDifferentRow(premultiplied(*bySpng), c.image), -1) << c.what;
        const auto byLibpng = decodeWithLibpng(*png);
        ASSERT_TRUE(byLibpng) << c.what;
        EXPECT_EQ(firstDifferentRow(premultiplied(*byLibpng), c.image), -1) << c.what;
    }
}

// Bands of one row (rows wider than a band's share of pixels), a band that is the whole image,
// a single pixel.
TEST(PngWriter, ExtremeShapesDecodeExactly)
{
    const QSize sizes[] = {{1, 1}, {3, 1000}, {300'000, 3}, {1000, 1}};
    for (const QSize size : sizes) {
        QImage image = brackwen::bench::SyntheticPhoto::make(size.width(), size.height());
        for (int y = 0; y < image.height(); ++y) // text-like repeats on one side
            for (int x = image.width() / 2; x < image.width(); ++x)
                std::memcpy(image.scanLine(y) + 4 * x, image.constScanLine(y) + 4 * (x % 7), 4);
        // Three threads are asked for whatever the machine has, which is more than the single row
        // of the 1 x 1 and 1000 x 1 images can use.
        const auto png = PngWriter::write(image, 72, 3);
        ASSERT_TRUE(png) << size.width() << " x " << size.height();
        const auto byLibpng = decodeWithLibpng(*png);
        ASSERT_TRUE(byLibpng) << size.width() << " x " << size.height();
        EXPECT_EQ(firstDifferentRow(premultiplied(*byLibpng), image), -1) << size.width() << " x " << size.height();
        QImage byQt;
        ASSERT_TRUE(byQt.loadFromData(*png, "PNG")) << size.width() << " x " << size.height();
        EXPECT_EQ(firstDifferentRow(byQt.convertToFormat(Bitmap::standardFormat), image), -1)
            << size.width() << " x " << size.height();
    }
}

// The bands, and how each is filtered and compressed, follow from the pixels: a capture gives
// the same file on a machine with one core and on one with eight.
TEST(PngWriter, SameBytesWhateverTheNumberOfThreads)
{
    using namespace brackwen::bench;
    const struct {
        const char* what;
        QImage image;
    } cases[] = {
        {"screenshot", SyntheticScreenshot::make(1280, 1600)},
        {"terminal", SyntheticTerminal::make(1600, 1200)},
        {"photograph", SyntheticPhoto::make(1200, 900)},
        {"window capture with a shadow", windowCapture(SyntheticTerminal::make(900, 700))},
    };
    for (const auto& c : cases) {
        // The file from one thread is the reference for the other counts.
        const auto alone = PngWriter::write(c.image, 144, 1);
        ASSERT_TRUE(alone) << c.what;
        for (const int threads : {2, 3, 8}) {
            const auto shared = PngWriter::write(c.image, 144, threads);
            ASSERT_TRUE(shared) << c.what << ", " << threads << " threads";
            // Compared inside EXPECT_TRUE so that a failure reports the two sizes rather than the
            // files' bytes.
            EXPECT_TRUE(*shared == *alone) << c.what << ": " << threads << " threads give " << shared->size()
                                           << " bytes, one gives " << alone->size();
        }
        EXPECT_TRUE(*PngWriter::write(c.image, 144) == *alone) << c.what << " with the cores this machine has";
    }
}

// Screenshots, charts and icons come out no larger than libpng's level 6 with its default
// filters makes them, photographs at most 3 % larger.
TEST(PngWriter, FilesAsSmallAsLibpngs)
{
    using namespace brackwen::bench;
    // A real screen: xterm's bitmap font showing a man page, full screen at 1080p.
    const QImage xterm = QImage(QStringLiteral(BRACKWEN_CORE_FIXTURES "/xterm-man-bash-1920x1080.png"))
                             .convertToFormat(Bitmap::standardFormat);
    // A fixture that cannot be loaded gives a null image; stop here instead of measuring nothing.
    ASSERT_FALSE(xterm.isNull());
    const struct {
        const char* what;
        QImage image;
        // Tells libpng which layout to store. It has to match what the writer chooses by itself
        // for this picture, or RGB would be measured against RGBA.
        bool withAlpha;
        double allowed; // our size against libpng's
    } cases[] = {
        {"screenshot", SyntheticScreenshot::make(1920, 1080), false, 1.0},
        {"terminal", SyntheticTerminal::make(1920, 1080), false, 1.0},
        {"xterm with a man page", xterm, false, 1.0},
        {"captured window", windowCapture(SyntheticScreenshot::make(1600, 1000)), true, 1.0},
        {"captured terminal window", windowCapture(SyntheticTerminal::make(1600, 1000)), true, 1.0},
        {"chart", chart(1400, 1400), false, 1.0},
        {"icon", icon(512), true, 1.0},
        {"small icon", icon(256), true, 1.0},
        {"photograph", SyntheticPhoto::make(1600, 1000), false, 1.03},
    };
    for (const auto& c : cases) {
        const auto png = PngWriter::write(c.image, 144);
        ASSERT_TRUE(png) << c.what;
        const qsizetype reference = libpngSize(c.image, c.withAlpha);
        ASSERT_GT(reference, 0) << c.what;
        // The writer's file also carries a pHYs chunk that the reference lacks, so its 21 bytes
        // count against the writer. With 1.03, a reference of 1,000,000 bytes allows 1,030,000.
        EXPECT_LE(double(png->size()), c.allowed * double(reference))
            << c.what << ": " << png->size() << " bytes, libpng " << reference;
    }
}

// Straight values are rounded to 8 bits, yet nothing is lost: rounding is off by at most 0.5, and
// multiplying by alpha / 255 shrinks that below 0.5 for any alpha under 255, so premultiplying
// rounds back to the original. {128, 64, 0, 128} is stored as 255, 128, 0 and returns as 128, 64,
// 0.
TEST(PngWriter, StoresStraightAlphaThatRoundTripsToTheSamePremultipliedPixels)
{
    // Premultiplied RGBA as the standard bitmap holds it.
    struct Case {
        uchar r, g, b, a;
    };
    const Case cases[] = {
        {0, 0, 0, 0},       {128, 64, 0, 128}, {1, 0, 0, 1},       {127, 127, 127, 128}, {200, 10, 90, 254},
        {255, 255, 255, 255}, {0, 0, 0, 255},  {3, 2, 1, 3},       {77, 77, 0, 77},      {64, 0, 32, 200},
    };
    const int n = int(std::size(cases));
    QImage image(n, 300, Bitmap::standardFormat);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < n; ++x) {
            uchar* p = image.scanLine(y) + 4 * x;
            // Each row starts one case later than the row above, so a pixel has different
            // neighbours to the side and above. Row 0 is unshifted: its column x holds case x,
            // which the loop over stored values below relies on.
            const Case& c = cases[(x + y) % n];
            p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
        }
    }
    const auto png = PngWriter::write(image, 72);
    ASSERT_TRUE(png);
    EXPECT_EQ(colourType(*png), 6) << "RGBA";

    const auto bySpng = decodeWithSpng(*png);
    ASSERT_TRUE(bySpng);
    const QImage fromSpng = premultiplied(*bySpng);
    QImage byQt;
    ASSERT_TRUE(byQt.loadFromData(*png, "PNG"));
    byQt.convertTo(Bitmap::standardFormat);
    for (int x = 0; x < n; ++x) {
        const Case& c = cases[x];
        const uchar* stored = bySpng->constScanLine(0) + 4 * x;
        EXPECT_EQ(stored[3], c.a) << "case " << x;
        if (c.a == 0) {
            EXPECT_EQ(stored[0] | stored[1] | stored[2], 0) << "a transparent pixel is stored as 0, 0, 0, 0";
        }
        if (c.a == 128 && c.r == 128) {
            EXPECT_EQ(stored[0], 255) << "half-transparent 128 is full red, straight";
        }
    }
    EXPECT_EQ(firstDifferentRow(fromSpng, image), -1);
    EXPECT_EQ(firstDifferentRow(byQt, image), -1);
}

// Alpha 0 is left out because the expected value divides by alpha; the test above covers it.
TEST(PngWriter, UnpremultipliesEveryChannelAtEveryAlphaWithRounding)
{
    // Row a - 1 holds alpha a, column c the premultiplied channel min(c, a): every pair there is.
    QImage image(256, 255, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        const int a = y + 1;
        for (int x = 0; x < image.width(); ++x) {
            uchar* p = image.scanLine(y) + 4 * x;
            const int c = std::min(x, a);
            // All three colours stay within alpha, so each pixel is valid premultiplied data,
            // while differing from one another to expose swapped channels. Column 100 at alpha 60
            // holds 60, 0, 30, 60.
            p[0] = uchar(c), p[1] = uchar(a - c), p[2] = uchar(c / 2), p[3] = uchar(a);
        }
    }
    // Adding half the divisor rounds to nearest: channel 1 at alpha 2 is (255 + 1) / 2 = 128. A
    // channel equal to its alpha gives 255.
    const auto straight = [](int channel, int alpha) { return std::min(255, (channel * 255 + alpha / 2) / alpha); };
    // Pixels in PNG's order and in Qt's native 32-bit word take different ways through the writer.
    for (const QImage::Format format : {QImage::Format_RGBA8888_Premultiplied, QImage::Format_ARGB32_Premultiplied}) {
        const auto png = PngWriter::write(image.convertToFormat(format), 72);
        ASSERT_TRUE(png) << format;
        const auto stored = decodeWithSpng(*png);
        ASSERT_TRUE(stored) << format;
        // Mismatches are counted and reported once per format, as there are 261,120 bytes to
        // compare.
        int wrong = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // The expectation comes from the original image: converting between the two
                // premultiplied formats only reorders channels.
                const uchar* in = image.constScanLine(y) + 4 * x;
                const uchar* out = stored->constScanLine(y) + 4 * x;
                for (int k = 0; k < 3; ++k)
                    wrong += out[k] != straight(in[k], in[3]);
                wrong += out[3] != in[3];
            }
        }
        EXPECT_EQ(wrong, 0) << "format " << format;
    }
}

TEST(PngWriter, AcceptsEveryImageFormat)
{
    const QImage source = brackwen::bench::SyntheticScreenshot::make(96, 60, 7);
    QImage withAlpha = source;
    // One translucent pixel at column 5, row 3, with colours no greater than its alpha. Formats
    // with an alpha channel have to carry it through; the others drop it in the conversion below.
    uchar* translucent = withAlpha.scanLine(3) + 4 * 5;
    translucent[0] = 40, translucent[1] = 30, translucent[2] = 20, translucent[3] = 100;
    const QImage::Format formats[] = {
        QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32,  QImage::Format_RGB32,
        QImage::Format_RGB888,               QImage::Format_RGBA8888, QImage::Format_RGBX8888,
        QImage::Format_Grayscale8,           QImage::Format_RGBA64,   QImage::Format_Indexed8,
        QImage::Format_RGB16,
    };
    for (const QImage::Format format : formats) {
        const QImage input = withAlpha.convertToFormat(format);
        const auto png = PngWriter::write(input, 72);
        ASSERT_TRUE(png) << format;
        QImage back;
        ASSERT_TRUE(back.loadFromData(*png, "PNG")) << format;
        // Compared with the input after its conversion, not with withAlpha: formats such as RGB16
        // and Grayscale8 have already lost detail before the writer sees them.
        EXPECT_EQ(firstDifferentRow(back.convertToFormat(Bitmap::standardFormat),
                                    input.convertToFormat(Bitmap::standardFormat)),
                  -1)
            << "format " << format;
    }
}

TEST(PngWriter, MarksResolutionAndColourSpace)
{
    QImage image(4, 4, Bitmap::standardFormat);
    image.fill(Qt::red);

    const QByteArray at144 = *PngWriter::write(image, 144);
    // 144 dots per inch / 0.0254 is 5669.29 per metre, stored as 5669 for x and y; the final byte
    // 1 names the metre as the unit.
    EXPECT_EQ(pngChunk(at144, "pHYs"), bigEndianBytes(5669) + bigEndianBytes(5669) + QByteArray(1, 1));
    EXPECT_EQ(pngChunk(at144, "sRGB"), QByteArray(1, 0)) << "untagged is written as sRGB";
    // PNG requires pHYs and sRGB to come before the image data, so the order matters as well as
    // the presence.
    EXPECT_EQ(pngChunkTypes(at144), (QList<QByteArray>{"IHDR", "pHYs", "sRGB", "IDAT", "IEND"}));
    // A resolution of 0 means unknown: the chunk is left out rather than written with zeros.
    EXPECT_EQ(pngChunk(*PngWriter::write(image, 0), "pHYs"), std::nullopt);

    // This tags the image without changing its pixels. A colour space other than sRGB is stored as
    // an ICC profile, which replaces the sRGB chunk, and Qt must recognise it again when reading.
    image.setColorSpace(QColorSpace(QColorSpace::DisplayP3));
    const QByteArray p3 = *PngWriter::write(image, 72);
    EXPECT_EQ(pngChunk(p3, "sRGB"), std::nullopt);
    EXPECT_TRUE(pngChunk(p3, "iCCP"));
    QImage back;
    ASSERT_TRUE(back.loadFromData(p3, "PNG"));
    EXPECT_EQ(back.colorSpace(), QColorSpace(QColorSpace::DisplayP3));
}

// A null image yields no file at all, not an empty one, so callers can tell by the optional.
TEST(PngWriter, NothingForANullImage)
{
    EXPECT_EQ(PngWriter::write(QImage(), 72), std::nullopt);
}

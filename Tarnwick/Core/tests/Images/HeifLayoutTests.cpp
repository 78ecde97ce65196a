/*
 * Tests finding the declared sizes and tile counts of composed pictures in HEIF files without
 * decoding them. Small helpers nest into boxes, and layoutFile assembles them into a file whose
 * items lie partly in the meta box and partly in the media data. The same file, cut in various
 * places, must then give nothing at all. Files from the encoder and a fixture add real layouts.
 */
#include "Tarnwick/Core/Images/HeifLayout.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Core/tests/Images/DecoderFixtures.h"

#include <QColorSpace>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace brackwen::testing;

namespace {

// A box starts with its length, which counts the 8 bytes of length and type themselves.
QByteArray box(const char* type, const QByteArray& body)
{
    return bigEndianBytes(quint32(8 + body.size())) + QByteArray(type, 4) + body;
}

// A box whose body starts with a version byte and three flag bytes, here zero.
QByteArray fullBox(const char* type, char version, const QByteArray& body)
{
    return box(type, QByteArray(1, version) + QByteArray(3, '\0') + body);
}

// An item entry of version 2: id, no protection, the four-character type and an empty name.
QByteArray itemInfo(quint16 id, const char* type)
{
    return fullBox("infe", 2, bigEndian16(id) + bigEndian16(0) + QByteArray(type, 4) + QByteArray(1, '\0'));
}

// One extent of an item: in the item data box (method 1) or in the file (method 0).
QByteArray itemLocation(quint16 id, quint16 method, quint32 offset, quint32 length)
{
    return bigEndian16(id) + bigEndian16(method) + bigEndian16(0) + bigEndian16(1) + bigEndianBytes(offset)
           + bigEndianBytes(length);
}

const QByteArray fileType = box("ftyp", QByteArray("heic\0\0\0\0mif1heic", 16));

// A file of a coded picture, a 16-bit grid and an overlay in the item data box, and a 32-bit
// grid in the media data at the end of the file.
QByteArray layoutFile(bool cutLocations = false)
{
    // Rows and columns are stored less one: 1 and 3 mean 2 x 4 = 8 tiles, the count expected
    // below.
    const QByteArray grid = QByteArray("\0\0\x01\x03", 4) + bigEndian16(512) + bigEndian16(256);
    // Version and flags, eight bytes of background colour, then the canvas size. No layers follow.
    const QByteArray overlay = QByteArray("\0\0", 2) + QByteArray(8, '\xff') + bigEndian16(640) + bigEndian16(480);
    // Flag 1 switches width and height to 32 bits, which 70000 needs. Zero rows and columns less
    // one mean a single tile.
    const QByteArray wideGrid = QByteArray("\0\x01\0\0", 4) + bigEndianBytes(70000) + bigEndianBytes(3);
    const QByteArray infos = fullBox("iinf", 0, bigEndian16(4) + itemInfo(1, "hvc1") + itemInfo(2, "grid")
                                                    + itemInfo(3, "iovl") + itemInfo(4, "grid"));
    const auto metaWith = [&](quint32 wideGridAt) {
        const auto size = [](const QByteArray& bytes) { return quint32(bytes.size()); };
        // The byte 0x44 asks for four-byte offsets and lengths, the 0 for no base offset or index.
        // Only three items get a location; the coded picture has none.
        QByteArray locations = fullBox("iloc", 1, QByteArray("\x44\0", 2) + bigEndian16(3)
                                                      + itemLocation(2, 1, 0, size(grid))
                                                      + itemLocation(3, 1, size(grid), size(overlay))
                                                      + itemLocation(4, 0, wideGridAt, size(wideGrid)));
        // Keeps 20 bytes of the body: 8 up to the item count, then 12 of the first 16-byte
        // location. The box's own length is right again, so only its content falls short of the
        // three locations it announces.
        if (cutLocations)
            locations = box("iloc", locations.mid(8, 20));
        return fullBox("meta", 0, infos + locations + box("idat", grid + overlay));
    };
    // The offset field has a fixed width, so a trial meta box with offset 0 has the final size.
    // The real offset then adds 8 for the header of the media data box.
    const qsizetype mediaData = fileType.size() + metaWith(0).size();
    return fileType + metaWith(quint32(mediaData + 8)) + box("mdat", wideGrid);
}

} // namespace

TEST(HeifLayout, FindsTheDeclaredSizeOfEveryGridAndOverlay)
{
    using HeifLayout::Composed;
    EXPECT_EQ(HeifLayout::composedPictures(layoutFile()),
              (QList<Composed>{{QSize(512, 256), 8}, {QSize(640, 480), 0}, {QSize(70000, 3), 1}}));

    QImage picture(64, 48, Bitmap::standardFormat);
    picture.fill(Qt::darkCyan);
    picture.setColorSpace(QColorSpace(QColorSpace::SRgb));
    for (const ImageFormat format : {ImageFormat::heic, ImageFormat::avif}) {
        const auto composed = HeifLayout::composedPictures(*ImageEncoder::encode(picture, format, 0.8, 1));
        // A value is required even where nothing is composed: an empty list is an answer, no value
        // a refusal.
        ASSERT_TRUE(composed) << int(format);
        for (const Composed& c : *composed)
            EXPECT_TRUE(c.size.width() <= 64 && c.size.height() <= 48) << "libheif writes a grid of one tile";
    }

    // Its picture is 13 x 9; libheif would allocate the first grid before finding no tiles.
    EXPECT_EQ(HeifLayout::composedPictures(fixture("grid-larger-than-its-picture.heic")),
              (QList<Composed>{{QSize(20020, 26725), 1}, {QSize(28536, 17673), 3484}}));
}

TEST(HeifLayout, BoxesThatDoNotHoldTogetherGiveNothing)
{
    // The cuts are measured from the ends of known boxes. The wide grid is the last 12 bytes of
    // the file, so removing 6 halves it.
    const QByteArray file = layoutFile();
    const QByteArray cases[] = {
        layoutFile(true),
        file.left(file.size() - 6),     // the wide grid cut short
        file.left(fileType.size() + 40), // the meta box cut short
        fileType,
        QByteArray(),
    };
    for (const QByteArray& data : cases)
        EXPECT_EQ(HeifLayout::composedPictures(data), std::nullopt) << data.size() << " bytes";
}

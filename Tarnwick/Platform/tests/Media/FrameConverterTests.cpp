#include "Tarnwick/Platform/Media/FrameConverter.h"

#include "Tarnwick/Core/Images/Bitmap.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <gtest/gtest.h>

using namespace tarnwick;

TEST(FrameConverterTest, APictureOfAnotherShapeIsFittedAndCentred)
{
    struct Case {
        QSize picture;
        QSize output;
        QRect placed;
    };
    const Case cases[]{
        {{1920, 1080}, {1920, 1080}, {0, 0, 1920, 1080}},
        {{1920, 1080}, {1280, 720}, {0, 0, 1280, 720}},
        {{321, 241}, {320, 240}, {0, 0, 320, 240}},    // odd sides made even fill the frame
        {{400, 400}, {320, 240}, {40, 0, 240, 240}},   // a window grown square
        {{800, 100}, {320, 240}, {0, 100, 320, 40}},
        {{0, 100}, {320, 240}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FrameConverter::placement(c.picture, c.output), c.placed) << c.picture.width() << "x" << c.picture.height();
}

// BT.709 in video range: pure red is Y 63, Cb 102, Cr 240; black around a fitted picture
// is Y 16 with neutral colour.
TEST(FrameConverterTest, ConvertsWithTheBt709MatrixInVideoRange)
{
    QImage red(100, 200, Bitmap::standardFormat);
    red.fill(QColor(255, 0, 0));
    FrameConverter converter(QSize(200, 200));
    const auto frame = converter.convert(red);
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->width, 200);
    const auto at = [&](int plane, int x, int y) { return int(frame->data[plane][y * frame->linesize[plane] + x]); };
    EXPECT_NEAR(at(0, 100, 100), 63, 2);
    EXPECT_NEAR(at(1, 50, 50), 102, 2);
    EXPECT_NEAR(at(2, 50, 50), 240, 2);
    EXPECT_EQ(at(0, 10, 100), 16);
    EXPECT_EQ(at(1, 5, 50), 128);
    EXPECT_EQ(at(2, 95, 50), 128);
}

// Pictures as the X server gives them (blue first, the fourth byte unused) are converted
// directly: BT.709 video-range values, colour from the average of each 2x2 block.
TEST(FrameConverterTest, ConvertsServerPixelsDirectly)
{
    struct Case {
        QRgb colour;
        int y, cb, cr;
    };
    const Case cases[]{
        {qRgb(0, 0, 0), 16, 128, 128},       {qRgb(255, 255, 255), 235, 128, 128},
        {qRgb(255, 0, 0), 63, 102, 240},     {qRgb(0, 255, 0), 173, 42, 26},
        {qRgb(0, 0, 255), 32, 240, 118},     {qRgb(128, 128, 128), 126, 128, 128},
    };
    for (const Case& c : cases) {
        QImage picture(64, 32, QImage::Format_RGB32);
        // The unused byte as the server leaves it: anything.
        picture.fill(c.colour & 0x00ffffff);
        FrameConverter converter(picture.size());
        const auto frame = converter.convert(picture);
        ASSERT_TRUE(frame);
        EXPECT_NEAR(frame->data[0][5 * frame->linesize[0] + 7], c.y, 1) << std::hex << c.colour;
        EXPECT_NEAR(frame->data[1][3 * frame->linesize[1] + 2], c.cb, 1) << std::hex << c.colour;
        EXPECT_NEAR(frame->data[2][3 * frame->linesize[2] + 2], c.cr, 1) << std::hex << c.colour;
    }
    // A 2x2 block of red and blue pixels gets the colour of their mean.
    QImage mixed(2, 2, QImage::Format_RGB32);
    mixed.setPixel(0, 0, qRgb(255, 0, 0));
    mixed.setPixel(1, 0, qRgb(0, 0, 255));
    mixed.setPixel(0, 1, qRgb(0, 0, 255));
    mixed.setPixel(1, 1, qRgb(255, 0, 0));
    FrameConverter converter(QSize(2, 2));
    const auto frame = converter.convert(mixed);
    ASSERT_TRUE(frame);
    EXPECT_NEAR(frame->data[1][0], (102 + 240) / 2, 1);
    EXPECT_NEAR(frame->data[2][0], (240 + 118) / 2, 1);
}

// Frames come from a pool: one still held (the movie keeps its last picture) is never
// painted over, and a smaller picture after a full one gets a black border, not the old one.
TEST(FrameConverterTest, PooledFramesKeepTheirPicturesAndGetFreshBorders)
{
    QImage red(200, 200, QImage::Format_RGB32);
    red.fill(qRgb(255, 0, 0));
    QImage blue(100, 200, QImage::Format_RGB32);
    blue.fill(qRgb(0, 0, 255));
    FrameConverter converter(QSize(200, 200));
    const auto kept = converter.convert(red);
    ASSERT_TRUE(kept);
    std::shared_ptr<AVFrame> last;
    for (int i = 0; i < 8; ++i) {
        last = converter.convert(blue);
        ASSERT_TRUE(last);
        EXPECT_NE(last->data[0], kept->data[0]);
    }
    EXPECT_NEAR(kept->data[0][100 * kept->linesize[0] + 10], 63, 1);
    EXPECT_EQ(last->data[0][100 * last->linesize[0] + 10], 16);
    EXPECT_EQ(last->data[1][50 * last->linesize[1] + 5], 128);
    EXPECT_NEAR(last->data[0][100 * last->linesize[0] + 100], 32, 1);
}

#include "Tarnwick/Platform/Media/FrameConverter.h"

#include "Tarnwick/Core/Bitmap.h"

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

/*
 * Checks PixelTextLayout by its numbers and by its pixels: size() for the text box, font() for the
 * face, and draw() on a white canvas that is then searched for dark columns. The box that size()
 * measures is also the one bounds() reports and the one lines are aligned in. Sizes are kept in a
 * cache shared by the whole process, so the tests cannot assume that it starts empty, and calls
 * from several threads have to agree.
 */
#include "Tarnwick/EditorModel/Rendering/PixelTextLayout.h"

#include <QFontInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <thread>
#include <vector>

using namespace tarnwick;

namespace {

// Opaque black at (0, 0), so that the ink stands out from the white canvas; a test that needs
// another origin sets it afterwards.
PixelText text(const QString& string, double fontSize = 20, double scale = 1,
               PixelText::Alignment alignment = PixelText::Alignment::left,
               PixelText::Weight weight = PixelText::Weight::regular)
{
    return PixelText({0, 0}, string, fontSize, scale, weight, {0, 0, 0, 1}, alignment);
}

// The columns of the picture holding a dark pixel in the given rows.
std::pair<int, int> inkColumns(const QImage& image, int top, int bottom)
{
    // The range starts out empty: without any ink the result is (width, -1), so a right end of -1
    // means that nothing was drawn.
    int left = image.width();
    int right = -1;
    for (int y = top; y < bottom; ++y) {
        for (int x = 0; x < image.width(); ++x) {
            // Only pixels darker than mid-grey count, so faint smoothed edges do not widen the
            // range.
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
        }
    }
    return {left, right};
}

QImage drawn(const PixelText& t, QSize size)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    PixelTextLayout::draw(t, painter);
    return image;
}

} // namespace

TEST(PixelTextLayout, UsesTheShippedFaceOfEachWeight)
{
    const std::pair<PixelText::Weight, int> faces[] = {{PixelText::Weight::regular, QFont::Normal},
                                                       {PixelText::Weight::medium, QFont::Medium},
                                                       {PixelText::Weight::semibold, QFont::DemiBold},
                                                       {PixelText::Weight::bold, QFont::Bold}};
    for (const auto& [weight, qtWeight] : faces) {
        // QFontInfo describes the font that was actually matched, not the one asked for, so a
        // fallback shows up as another family or weight.
        const QFontInfo info(PixelTextLayout::font(20, weight));
        EXPECT_EQ(info.family(), QStringLiteral("Inter")) << qtWeight;
        EXPECT_EQ(info.weight(), qtWeight) << "a face of that weight, not the nearest other one";
    }
    EXPECT_GT(PixelTextLayout::size(text(QStringLiteral("Weight"), 20, 1, PixelText::Alignment::left,
                                         PixelText::Weight::bold))
                  .width,
              PixelTextLayout::size(text(QStringLiteral("Weight"))).width);
}

// Each weight offered draws with a face of its own: no two give the same pixels.
TEST(PixelTextLayout, EachWeightDrawsDifferently)
{
    const PixelText::Weight weights[] = {PixelText::Weight::regular, PixelText::Weight::medium,
                                         PixelText::Weight::semibold, PixelText::Weight::bold};
    std::vector<QImage> images;
    for (const PixelText::Weight weight : weights) {
        const PixelText t = text(QStringLiteral("Brackwen Привет"), 24, 2, PixelText::Alignment::left, weight);
        images.push_back(drawn(t, QSize(400, 80)));
    }
    // String, size and canvas are the same for all four images, so only the weight can make them
    // differ. Each of the 6 pairs is compared once.
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (std::size_t j = i + 1; j < images.size(); ++j) {
            int differing = 0;
            for (int y = 0; y < images[i].height(); ++y) {
                for (int x = 0; x < images[i].width(); ++x)
                    differing += images[i].pixel(x, y) != images[j].pixel(x, y);
            }
            EXPECT_GT(differing, 100) << "weights " << i << " and " << j;
        }
    }
}

TEST(PixelTextLayout, SizeIsTheTextBoxMagnifiedByTheScale)
{
    const Size one = PixelTextLayout::size(text(QStringLiteral("Hello"), 20, 1));
    // Measured in points: font size 40 at scale 2 lays out at 20 points.
    const Size two = PixelTextLayout::size(text(QStringLiteral("Hello"), 40, 2));
    EXPECT_EQ(two.width, 2 * one.width);
    EXPECT_EQ(two.height, 2 * one.height);
    EXPECT_EQ(one.width, std::ceil(one.width));
    EXPECT_GT(one.width, 40);
    EXPECT_LT(one.width, 80);
    EXPECT_GT(one.height, 20);
    EXPECT_LT(one.height, 30);

    // Whole pixels after magnifying: 1.5 × (ceil(w) + 2) rounded up.
    const Size oneAndHalf = PixelTextLayout::size(text(QStringLiteral("Hello"), 30, 1.5));
    // 30 / 1.5 is again 20 points, so the layout is the one measured above. If its width were 51,
    // the result would be 76.5 rounded up to 77.
    EXPECT_EQ(oneAndHalf.width, std::ceil(1.5 * one.width));
}

TEST(PixelTextLayout, ATrailingLineFeedAddsALine)
{
    const Size line = PixelTextLayout::size(text(QStringLiteral("abc")));
    const Size twoLines = PixelTextLayout::size(text(QStringLiteral("abc\n")));
    EXPECT_EQ(twoLines.width, line.width);
    // Rounding to whole pixels can put the two one apart: a line of 24.2 becomes 25, doubled 50,
    // while two lines of 48.4 become 49.
    EXPECT_NEAR(twoLines.height, 2 * line.height, 1);
    EXPECT_EQ(PixelTextLayout::size(text(QStringLiteral("abc\nabc"))).height, twoLines.height);
    // Empty text measures as one space.
    const Size empty = PixelTextLayout::size(text(QString()));
    EXPECT_EQ(empty, PixelTextLayout::size(text(QStringLiteral(" "))));
    EXPECT_GT(empty.height, 0);
}

TEST(PixelTextLayout, BoundsStartAtTheOrigin)
{
    PixelText t = text(QStringLiteral("Box"));
    t.origin = {12.5, -3};
    const Size size = PixelTextLayout::size(t);
    // The origin goes into the bounds unrounded, fractions and negative values included.
    EXPECT_EQ(t.bounds(), (Rect{12.5, -3, size.width, size.height}));
}

TEST(PixelTextLayout, AlignsLinesWithinTheBox)
{
    // The wide first line sets the width of the box, which leaves the short second line room to
    // move.
    const QString string = QStringLiteral("WWWWWWWW\nii");
    const auto shortLine = [&](PixelText::Alignment alignment) {
        const PixelText t = text(string, 20, 1, alignment);
        const QImage image = drawn(t, QSize(int(t.bounds().width) + 4, int(t.bounds().height) + 4));
        const int lineHeight = int(t.bounds().height / 2);
        // Only the second line's rows are searched; the 2 extra rows keep clear of ink from the
        // line above.
        return inkColumns(image, lineHeight + 2, 2 * lineHeight);
    };
    const auto [leftStart, leftEnd] = shortLine(PixelText::Alignment::left);
    const auto [centreStart, centreEnd] = shortLine(PixelText::Alignment::center);
    const auto [rightStart, rightEnd] = shortLine(PixelText::Alignment::right);
    ASSERT_GE(leftEnd, leftStart);
    EXPECT_LT(leftStart, 6);
    EXPECT_GT(centreStart, leftStart + 20);
    EXPECT_GT(rightStart, centreStart + 20);
    // The glyphs are the same, so alignment may shift the ink but not widen it, apart from one
    // pixel of smoothing.
    EXPECT_NEAR(centreEnd - centreStart, rightEnd - rightStart, 1);
}

TEST(PixelTextLayout, DrawsMagnifiedAtItsOriginAndNothingWhenEmpty)
{
    PixelText t = text(QStringLiteral("H"), 40, 2);
    // The origin is in picture pixels and is not multiplied by the scale, so the ink must lie
    // between 30 and 30 plus the width.
    t.origin = {30, 10};
    const QImage image = drawn(t, QSize(120, 80));
    const auto [left, right] = inkColumns(image, 0, 80);
    EXPECT_GE(left, 30);
    EXPECT_LE(right, 30 + int(t.bounds().width));
    EXPECT_GT(right - left, 20); // An "H" at 40 pixels is well over 20 pixels wide.

    PixelText empty = t;
    empty.string.clear();
    const QImage blank = drawn(empty, QSize(120, 80));
    // Empty text has a box as large as one space, yet it leaves no ink.
    EXPECT_EQ(inkColumns(blank, 0, 80).second, -1);
}

TEST(PixelTextLayout, TheSizeCacheIsEmptiedAboveItsLimit)
{
    // New sizes until the cache holds one more than its limit (it may have been emptied on
    // the way, by these or by earlier sizes of the process).
    QString last;
    for (int i = 0; PixelTextLayout::cachedSizes() <= PixelTextLayout::sizeCacheLimit; ++i) {
        // Stops the loop if the cache never grows past its limit.
        ASSERT_LT(i, 1000);
        // The last string is remembered because its size is certain to be in the cache when the
        // loop ends.
        last = QStringLiteral("fill %1").arg(i);
        PixelTextLayout::size(text(last, 11));
    }
    ASSERT_EQ(PixelTextLayout::cachedSizes(), PixelTextLayout::sizeCacheLimit + 1);
    // The next new size empties the cache first; a size already there does not.
    PixelTextLayout::size(text(last, 11));
    EXPECT_EQ(PixelTextLayout::cachedSizes(), PixelTextLayout::sizeCacheLimit + 1);
    PixelTextLayout::size(text(QStringLiteral("one more"), 11));
    // The limit is checked before the new size is stored, so that size is the only one left.
    EXPECT_EQ(PixelTextLayout::cachedSizes(), 1);
}

TEST(PixelTextLayout, SizesFromSeveralThreadsAgree)
{
    // Measured before any thread starts, as the value that all of them must reproduce.
    const Size expected = PixelTextLayout::size(text(QStringLiteral("thread 0"), 17, 1.5));
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    for (int t = 0; t < 4; ++t) {
        // t is captured by value because the loop goes on changing it while the threads run; wrong
        // can be a reference because all threads are joined before it goes away.
        threads.emplace_back([&wrong, expected, t] {
            for (int i = 0; i < 200; ++i) {
                // 50 strings over 200 rounds, shifted by one for each thread, mix first
                // measurements with cache hits. Each thread meets "thread 0" 4 times and compares
                // it.
                const Size size = PixelTextLayout::size(text(QStringLiteral("thread %1").arg((i + t) % 50), 17, 1.5));
                if ((i + t) % 50 == 0 && !(size == expected))
                    ++wrong;
            }
        });
    }
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

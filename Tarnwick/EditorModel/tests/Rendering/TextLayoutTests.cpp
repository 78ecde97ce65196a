/*
 * Pins the sizes, paddings, colours and cache behaviour that TextLayout gives for text labels. The
 * expected widths hold because labels are set in a bundled DejaVu Sans Bold, so the first test
 * checks that this font is really in use. A box is the text's size plus padding on both sides, and
 * the tests check the padding alone as well as the sum. The size cache may already hold entries
 * from other tests, so its test first brings it to a known state.
 */
#include "Tarnwick/EditorModel/Rendering/LabelFont.h"
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include <QFile>
#include <QFontInfo>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include <cmath>

using namespace tarnwick;

TEST(TextLayout, LabelsUseTheShippedFont)
{
    // Without the resource Qt could quietly substitute another family, so the test stops here if
    // the file is absent.
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/Tarnwick_EditorModel/fonts/DejaVuSans-Bold.ttf")));
    EXPECT_EQ(LabelFont::family(), QStringLiteral("DejaVu Sans"));
    // QFontInfo tells which font Qt actually matched; the QFont itself would just repeat the
    // family it was asked for.
    const QFontInfo info(TextLayout::font(20));
    EXPECT_EQ(info.family(), QStringLiteral("DejaVu Sans"));
    EXPECT_TRUE(info.bold());
}

TEST(TextLayout, MeasuresTheSameOnEveryMachine)
{
    // The shipped font's own advances: these numbers change only with the font.
    struct Case {
        const char* text;
        double fontSize;
        TextStyle style;
        Size box;
    };
    // The advance 60.9375 rounds up to 61 and 2 is added, giving 63. Padding at size 20 is double
    // the size 10 values in PaddingByStyle and counts on two sides: a pill gets 15 + 15 = 30
    // across and 5.6 + 5.6 = 11.2 down.
    const Case cases[] = {
        {"Label", 20, TextStyle::plain, {std::ceil(60.9375) + 2 + 3.2, 24 + 3.2}},
        {"Label", 20, TextStyle::pill, {63 + 30, 24 + 11.2}},
        {"Label", 20, TextStyle::background, {63 + 22, 24 + 11.2}},
    };
    for (const auto& c : cases) {
        const Size size = TextLayout::size(QString::fromUtf8(c.text), c.fontSize, c.style);
        EXPECT_NEAR(size.width, c.box.width, 1e-9) << c.text << int(c.style);
        EXPECT_NEAR(size.height, c.box.height, 1e-9) << c.text << int(c.style);
    }
}

TEST(TextLayout, PaddingByStyle)
{
    struct Case {
        TextStyle style;
        Size padding;
    };
    // Padding of one side at font size 10; a box adds it twice in each direction.
    const Case cases[] = {
        {TextStyle::plain, {0.8, 0.8}},        {TextStyle::outlined, {0.8, 0.8}}, {TextStyle::pill, {7.5, 2.8}},
        {TextStyle::background, {5.5, 2.8}}, {TextStyle::light, {5.5, 2.8}},   {TextStyle::framed, {5.5, 2.8}},
    };
    for (const auto& c : cases) {
        const Size pad = TextLayout::padding(10, c.style);
        EXPECT_NEAR(pad.width, c.padding.width, 1e-12);
        EXPECT_NEAR(pad.height, c.padding.height, 1e-12);
    }
}

TEST(TextLayout, EmptyLabelsMeasureAsOneSpaceAndLinesStack)
{
    const auto empty = TextLayout::measure(QString(), 20, TextStyle::pill);
    const auto space = TextLayout::measure(QStringLiteral(" "), 20, TextStyle::pill);
    EXPECT_EQ(empty.boxWidth, space.boxWidth);
    EXPECT_EQ(empty.boxHeight, space.boxHeight);
    // Measured text carries 2 extra units, so a width above 2 shows that the space's own advance
    // was counted.
    EXPECT_GT(empty.textWidth, 2);
    const auto one = TextLayout::measure(QStringLiteral("Top"), 20, TextStyle::plain);
    const auto two = TextLayout::measure(QStringLiteral("Top\nBottom line"), 20, TextStyle::plain);
    EXPECT_EQ(two.textHeight, 2 * one.textHeight);
    EXPECT_GT(two.textWidth, one.textWidth);
    // A Windows line ending is one break; counted as two it would give the height of three lines.
    EXPECT_EQ(TextLayout::measure(QStringLiteral("Top\r\nBottom line"), 20, TextStyle::plain).textHeight,
              two.textHeight);
    // A trailing line break is measured as it stands: the caret's empty line counts.
    EXPECT_EQ(TextLayout::measure(QStringLiteral("Top\n"), 20, TextStyle::plain).textHeight, two.textHeight);
    // Sizes Qt refuses still measure.
    EXPECT_GT(TextLayout::measure(QStringLiteral("x"), 0, TextStyle::plain).boxWidth, 0);
    EXPECT_GT(TextLayout::measure(QStringLiteral("x"), -3, TextStyle::plain).boxWidth, 0);
}

TEST(TextLayout, SizeCacheEmptiesItselfWhenFull)
{
    // Fill until the cache empties itself (it then holds the one new size).
    qsizetype before = TextLayout::cachedSizes();
    int n = 0;
    // The count drops only when the cache empties itself, which ends the loop. The cache holds at
    // most 513 sizes, so 600 tries are enough from any starting level, and the bound keeps a cache
    // that never empties from looping forever.
    for (; n <= 600 && TextLayout::cachedSizes() >= before; ++n) {
        before = TextLayout::cachedSizes();
        TextLayout::size(QStringLiteral("fill %1").arg(n), 12, TextStyle::plain);
    }
    ASSERT_EQ(TextLayout::cachedSizes(), 1);
    // 512 new texts join the one left over: 1 + 512 = 513, exactly full.
    for (int i = 1; i < 513; ++i)
        TextLayout::size(QStringLiteral("again %1").arg(i), 12, TextStyle::plain);
    EXPECT_EQ(TextLayout::cachedSizes(), 513);
    // A text already in the cache is a hit, so even a full cache stays as it is.
    TextLayout::size(QStringLiteral("again 1"), 12, TextStyle::plain);
    EXPECT_EQ(TextLayout::cachedSizes(), 513);
    TextLayout::size(QStringLiteral("the 514th"), 12, TextStyle::plain);
    EXPECT_EQ(TextLayout::cachedSizes(), 1);
}

TEST(TextLayout, TextColourByStyle)
{
    // A dark and a light colour show where the style picks black or white for contrast and where
    // the given colour, alpha included, comes through unchanged.
    const RGBA darkBlue{0, 0.1, 0.5, 1};
    EXPECT_EQ(TextLayout::textColor(TextStyle::background, rgba::yellow), rgba::black);
    EXPECT_EQ(TextLayout::textColor(TextStyle::pill, darkBlue), rgba::white);
    EXPECT_EQ(TextLayout::textColor(TextStyle::light, rgba::yellow), rgba::black);
    EXPECT_EQ(TextLayout::textColor(TextStyle::light, darkBlue), darkBlue);
    EXPECT_EQ(TextLayout::textColor(TextStyle::plain, darkBlue.withAlpha(0.5)), darkBlue.withAlpha(0.5));
    EXPECT_EQ(TextLayout::textColor(TextStyle::outlined, rgba::yellow), rgba::yellow);
    EXPECT_EQ(TextLayout::textColor(TextStyle::framed, rgba::white), rgba::white);
}

TEST(TextLayout, SizesAreMeasuredAlikeOnEveryThread)
{
    // Measured on this thread before the others start, so the list is only read while they run.
    QList<Size> expected;
    for (int i = 0; i < 40; ++i)
        expected.append(TextLayout::size(QStringLiteral("Thread %1").arg(i), 10 + i, TextStyle::pill));
    std::vector<std::thread> threads;
    std::atomic<int> wrong = 0;
    // The threads use the same texts and sizes, so they meet on the same cache entries.
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int round = 0; round < 5; ++round) {
                for (int i = 0; i < 40; ++i) {
                    const QString text = QStringLiteral("Thread %1").arg(i);
                    const auto fresh = TextLayout::measure(text, 10 + i, TextStyle::pill);
                    // Both the answer of size() and the box of a direct measure() must match; each
                    // mismatch adds one to the counter.
                    wrong += TextLayout::size(text, 10 + i, TextStyle::pill) != expected[i];
                    wrong += Size{fresh.boxWidth, fresh.boxHeight} != expected[i];
                }
            }
        });
    }
    // The threads refer to locals of this test, so they must finish before the result is read and
    // the locals go away.
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
}

/*
 * Draws text labels on a transparent canvas and checks plate, glyph and shadow colours,
 * repeatability, scaling and a stored golden image. A test builds a TextMark, renders it with
 * TextLayout::draw and then samples or counts pixels. Sample positions come from TextLayout::size,
 * so plate sizes are not written into the tests and drawing and measuring have to agree.
 */
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include <QDir>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace tarnwick;

namespace {

QImage canvas(int width = 240, int height = 90)
{
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// The size is in image pixels and is not multiplied by the zoom, so a caller that zooms in has to
// pass a larger one.
QImage drawn(const TextMark& mark, double zoom = 1, QSize size = {240, 90})
{
    QImage image = canvas(size.width(), size.height());
    QPainter painter(&image);
    painter.scale(zoom, zoom);
    TextLayout::draw(mark, painter);
    return image;
}

TextMark label(const QString& text, TextStyle style, RGBA color)
{
    // All labels start at (10, 10) with font size 28. The two empty optionals are the hand-drawn
    // id and the tail, which some tests set afterwards.
    return {text, {10, 10}, 28, style, color, std::nullopt, std::nullopt};
}

// The plate's colour at the left padding, half way down: no glyph reaches there.
QColor plateAt(const QImage& image, const TextMark& mark, double inset = 4)
{
    const Size box = TextLayout::size(mark.string, mark.fontSize, mark.style);
    // Truncation picks the pixel that contains the point: an inset of 1.2 gives x = 11.2 and so
    // column 11.
    return image.pixelColor(int(mark.origin.x + inset), int(mark.origin.y + box.height / 2));
}

// The small tolerance absorbs the rounding of premultiplied storage: 204 at alpha 51 is stored as
// 41 and reads back as 205.
void expectColor(const QColor& actual, int r, int g, int b, int a, int tolerance = 2)
{
    EXPECT_NEAR(actual.red(), r, tolerance);
    EXPECT_NEAR(actual.green(), g, tolerance);
    EXPECT_NEAR(actual.blue(), b, tolerance);
    EXPECT_NEAR(actual.alpha(), a, tolerance);
}

// Pixels of at least the given alpha whose colour is close to the given one.
int count(const QImage& image, QColor color, int minimumAlpha = 200)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // The comparison yields 0 or 1, which is added. The minimum alpha keeps translucent
            // plates and soft edges out of the count.
            n += c.alpha() >= minimumAlpha && std::abs(c.red() - color.red()) < 30
                && std::abs(c.green() - color.green()) < 30 && std::abs(c.blue() - color.blue()) < 30;
        }
    }
    return n;
}

} // namespace

TEST(TextLabelDrawing, FramedPlatesAreDarkOnLightColoursAndLightOtherwise)
{
    const TextMark onWhite = label(QStringLiteral("Frame"), TextStyle::framed, rgba::white);
    const QImage white = drawn(onWhite);
    // Inside the border: grey 0.1 at alpha 0.9.
    expectColor(plateAt(white, onWhite, 8), 26, 26, 26, 230);
    // On the border (pw = 2.24 wide, centred 1.12 inside the box): the mark colour.
    expectColor(plateAt(white, onWhite, 1.2), 255, 255, 255, 255, 40);

    const TextMark onRed = label(QStringLiteral("Frame"), TextStyle::framed, rgba::red);
    const QImage red = drawn(onRed);
    // The plate is white at alpha 0.95, which is 242.
    expectColor(plateAt(red, onRed, 8), 255, 255, 255, 242);
    // Column 11 covers insets 1 to 2, inside the border's 2.24. The wide tolerance allows for
    // blending at the rounded outline.
    expectColor(plateAt(red, onRed, 1.2), 255, 59, 48, 255, 40);
    EXPECT_GT(count(red, rgba::red.color()), 50) << "red text on the white plate";
}

TEST(TextLabelDrawing, PlateFillsAndTextColours)
{
    const TextMark light = label(QStringLiteral("Light"), TextStyle::light, rgba::yellow);
    const QImage lightImage = drawn(light);
    // The light plate is the mark's colour at alpha 0.2, which is 51.
    expectColor(plateAt(lightImage, light), 255, 204, 0, 51);
    EXPECT_GT(count(lightImage, Qt::black), 50);

    const TextMark background = label(QStringLiteral("Note"), TextStyle::background, rgba::blue);
    const QImage backgroundImage = drawn(background);
    expectColor(plateAt(backgroundImage, background), 0, 122, 255, 255);
    EXPECT_GT(count(backgroundImage, Qt::white), 50);
    // White is the only text colour on blue, and nothing near opaque black may appear around the
    // plate either.
    EXPECT_EQ(count(backgroundImage, Qt::black), 0);
}

TEST(TextLabelDrawing, AnEmptyPillStillShowsItsPlate)
{
    const TextMark empty = label(QString(), TextStyle::pill, rgba::green);
    const QImage image = drawn(empty);
    const Size box = TextLayout::size(QString(), 28, TextStyle::pill);
    // With no glyphs in the way, the plate can be sampled right in its centre.
    expectColor(image.pixelColor(int(10 + box.width / 2), int(10 + box.height / 2)), 52, 199, 89, 255);
    // Two pixels beyond the right end the canvas is untouched, so the measured width is the drawn
    // one.
    EXPECT_EQ(image.pixelColor(int(10 + box.width + 2), int(10 + box.height / 2)).alpha(), 0);
    // Without a plate, an empty string must leave no trace at all.
    EXPECT_TRUE(drawn(label(QString(), TextStyle::plain, rgba::green)) == canvas());
}

TEST(TextLabelDrawing, OutlinedTextHasAWhiteHaloAndPlainTextAShadow)
{
    const QImage outlined = drawn(label(QStringLiteral("Halo"), TextStyle::outlined, rgba::red));
    EXPECT_GT(count(outlined, Qt::white), 40);
    EXPECT_GT(count(outlined, rgba::red.color()), 40);

    const QImage plain = drawn(label(QStringLiteral("Halo"), TextStyle::plain, rgba::red));
    // The white found above therefore belongs to the outlined style and not to the glyphs.
    EXPECT_EQ(count(plain, Qt::white), 0);
    // The soft shadow: faint dark pixels where no glyph is.
    int shadow = 0;
    for (int y = 0; y < plain.height(); ++y) {
        for (int x = 0; x < plain.width(); ++x) {
            const QColor c = plain.pixelColor(x, y);
            // The soft rim of a red glyph keeps a high red channel, so only shadow pixels pass
            // this test.
            shadow += c.alpha() > 0 && c.alpha() < 100 && c.red() < 40;
        }
    }
    EXPECT_GT(shadow, 40);
}

TEST(TextLabelDrawing, HandDrawnPlatesLookTheSameOnEveryRedraw)
{
    TextMark mark = label(QStringLiteral("Sketch"), TextStyle::background, rgba::purple);
    // Drawn before the id is set, as the smooth plate to compare with.
    const QImage smooth = drawn(mark);
    mark.handDrawn = QUuid::fromString(QLatin1StringView("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    const QImage rough = drawn(mark);
    // The irregular outline depends on the id alone for an otherwise equal mark, so drawing it
    // again gives the same pixels.
    EXPECT_EQ(rough, drawn(mark));
    EXPECT_NE(rough, smooth);
    // Only the last two bytes differ from the first id. Even such close ids have to give different
    // outlines.
    mark.handDrawn = QUuid::fromString(QLatin1StringView("6F9619FF-8B86-D011-B42D-00C04FC96500"));
    EXPECT_NE(drawn(mark), rough);
}

TEST(TextLabelDrawing, ATailMergesIntoThePlate)
{
    TextMark mark = label(QStringLiteral("Tail"), TextStyle::background, rgba::red);
    const Size box = TextLayout::size(mark.string, mark.fontSize, mark.style);
    VectorPath tail;
    // The tail's base lies 4 pixels above the plate's lower edge so that the two shapes overlap,
    // and its tip is at (45, 85).
    tail.addPolygon({{30, 10 + box.height - 4}, {60, 10 + box.height - 4}, {45, 85}});
    mark.tail = tail;
    const QImage image = drawn(mark);
    // Five pixels above the tip the tail is already narrow, hence the wider tolerance.
    expectColor(image.pixelColor(45, 80), 255, 59, 48, 255, 20);
}

TEST(TextLabelDrawing, ZoomScalesTheWholeLabel)
{
    const TextMark mark = label(QStringLiteral("Zoom"), TextStyle::pill, rgba::orange);
    const QImage once = drawn(mark, 1, {240, 90});
    // The canvas is doubled along with the zoom, so the larger label is not cut off.
    const QImage twice = drawn(mark, 2, {480, 180});
    const auto inked = [](const QImage& image) {
        int n = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                n += image.pixelColor(x, y).alpha() > 128;
        return n;
    };
    // Doubling both directions gives four times the area. The slack is for edge pixels, which do
    // not scale exactly.
    EXPECT_NEAR(double(inked(twice)) / inked(once), 4, 0.2);
}

TEST(TextLabelDrawing, MatchesTheGoldenImage)
{
    // Labels in every style, drawn with the shipped font: the same on every machine up to
    // anti-aliasing (no channel off by more than 24, at most 1 % of pixels off at all).
    QImage image = canvas(360, 160);
    {
        // The scope ends the painter before the image is saved or compared.
        QPainter painter(&image);
        const TextStyle styles[] = {TextStyle::plain,      TextStyle::outlined, TextStyle::background,
                                    TextStyle::pill,       TextStyle::light,    TextStyle::framed};
        // Three columns 115 apart and two rows 70 apart: label 4 lands at (125, 80). Odd labels
        // are blue, even ones orange.
        for (int i = 0; i < 6; ++i) {
            TextLayout::draw({QStringLiteral("Ab %1").arg(i), {10.0 + (i % 3) * 115, 10.0 + (i / 3) * 70}, 22,
                              styles[i], i % 2 ? rgba::blue : rgba::orange, std::nullopt, std::nullopt},
                             painter);
        }
    }
    const QString golden = QStringLiteral(BRACKWEN_EDITOR_MODEL_TEST_DATA "/text-labels.png");
    const QImage expected(golden);
    if (expected.isNull()) {
        // With no golden to compare, the test still fails, but it leaves its own image in the
        // temporary folder for inspection.
        const QString written = QDir::temp().filePath(QStringLiteral("text-labels.png"));
        image.save(written);
        FAIL() << "no golden image at " << golden.toStdString() << "; this run's image is " << written.toStdString();
    }
    // Both images are read at the same coordinates below, so a different size has to stop the test
    // here.
    ASSERT_EQ(expected.size(), image.size());
    // Brought into the canvas's format, so that the pixel values read below mean the same thing in
    // both images.
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    int off = 0;
    int worst = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb a = image.pixel(x, y);
            const QRgb b = e.pixel(x, y);
            // A pixel's difference is that of its worst channel, alpha included.
            const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                    std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
            // Even a difference of one counts as off. On 360 × 160 pixels, 576 such pixels are
            // allowed.
            off += d > 0;
            worst = std::max(worst, d);
        }
    }
    // The same limits as in the checks below, so the actual image is saved just when one of them
    // fails.
    if (worst > 24 || off > image.width() * image.height() / 100)
        image.save(QDir::temp().filePath(QStringLiteral("text-labels-actual.png")));
    EXPECT_LE(worst, 24);
    EXPECT_LE(off, image.width() * image.height() / 100);
}

/*
 * Measures and draws text labels, with or without a plate behind them. Measuring and drawing both
 * lay the string out through LaidOutText and take their margins from padding(), which is what
 * makes the glyphs fit the box that size() reports. draw() paints from back to front: the plate
 * with its tail, then a shadow or halo where the style has one, then the glyphs. Box sizes are
 * kept in one cache for the whole process, keyed by string, font size and style; colour does not
 * affect them.
 */
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include "Tarnwick/EditorModel/Geometry/HandDrawn.h"
#include "Tarnwick/EditorModel/Geometry/SeededRandom.h"
#include "Tarnwick/EditorModel/Rendering/LabelFont.h"
#include "Tarnwick/EditorModel/Rendering/SizeCache.h"
#include "Tarnwick/EditorModel/Rendering/StackedLines.h"

#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>

#include <algorithm>
#include <cmath>
#include <vector>

namespace tarnwick {

namespace {

SizeCache<TextLayout::SizeKey, TextLayout::sizeCacheLimit>& sizeCache()
{
    static SizeCache<TextLayout::SizeKey, TextLayout::sizeCacheLimit> cache;
    return cache;
}

// Wide enough for the lines of a label; with left alignment the surplus width does not move the
// glyphs.
constexpr double unboundedWidth = 1e7;

bool isLight(const RGBA& color)
{
    return color.luminance() > 0.65;
}

// The lines of a label laid out without wrapping, one below the other from y = 0; the empty
// string is laid out as one space.
class LaidOutText {
public:
    LaidOutText(const QString& string, double fontSize)
        : m_lines(string.isEmpty() ? QStringLiteral(" ") : string, TextLayout::font(fontSize), Qt::AlignLeft,
                  unboundedWidth)
    {
    }

    // The advance counts trailing spaces, so a box also grows when a space is typed at the end.
    double width() const { return m_lines.advance(); }
    double height() const { return m_lines.height(); }
    QList<QGlyphRun> glyphRuns() const { return m_lines.layout().glyphRuns(); }

    // The glyph outlines, placed with the text's top-left corner at `at`.
    QPainterPath outlines(QPointF at) const
    {
        QPainterPath path;
        for (const QGlyphRun& run : glyphRuns()) {
            const QRawFont font = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < glyphs.size(); ++i)
                path.addPath(font.pathForGlyph(glyphs[i]).translated(at + positions[i]));
        }
        return path;
    }

private:
    StackedLines m_lines;
};

// Changes the painter's pen and leaves it so; draw() calls this between save() and restore().
void drawGlyphs(QPainter& painter, const LaidOutText& text, QPointF at, const RGBA& color)
{
    painter.setPen(color.color());
    for (const QGlyphRun& run : text.glyphRuns())
        painter.drawGlyphRun(at, run);
}

// A soft shadow under plain text: the glyphs blurred in device space (where the painter's
// zoom has been applied) and drawn beneath.
void drawShadow(QPainter& painter, const LaidOutText& text, QPointF at, double blur)
{
    const QTransform toDevice = painter.combinedTransform();
    // The square root of the area factor is the mean zoom, also under rotation: at zoom 2 the
    // determinant is 4 and the scale 2. A blur of 2.4 then gives a sigma of 2.4 device pixels.
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    const double sigma = std::max(blur * scale / 2, 0.1);
    const int margin = int(std::ceil(3 * sigma));
    const QRect area = toDevice.mapRect(QRectF(at, QSizeF(text.width(), text.height())))
                           .toAlignedRect()
                           .adjusted(-margin, -margin, margin, margin);
    const QRect visible = area.intersected(QRect(QPoint(), painter.device() ? QSize(painter.device()->width(),
                                                                                        painter.device()->height())
                                                                              : area.size()));
    // Above 64 million pixels, or with nothing on the device, only the shadow is left out; the
    // caller still draws the glyphs. The 64-bit product cannot overflow as an int product could.
    if (visible.isEmpty() || qint64(visible.width()) * visible.height() > 64'000'000)
        return;
    QImage mask(visible.size(), QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter maskPainter(&mask);
        maskPainter.setRenderHint(QPainter::Antialiasing);
        // The shift applies after the device transform, so the mask's pixel (0, 0) stands for the
        // device pixel at the top left of visible.
        maskPainter.setTransform(toDevice * QTransform::fromTranslate(-visible.x(), -visible.y()));
        maskPainter.fillPath(text.outlines(at), Qt::black);
    }
    // Three box blurs come close to a Gaussian of the same deviation.
    const int radius = std::max(1, int(std::lround(sigma * std::sqrt(3.0) - 0.5)));
    for (int pass = 0; pass < 3; ++pass) {
        // A box blur splits into one pass along the rows and one along the columns, which costs
        // far less than summing a square around each pixel.
        for (int direction = 0; direction < 2; ++direction) {
            const int length = direction == 0 ? mask.width() : mask.height();
            const int lanes = direction == 0 ? mask.height() : mask.width();
            // Holds the old values of the row or column, since pixels are overwritten while the
            // running sum still has to subtract what they were.
            std::vector<int> lane(std::size_t(length), 0);
            for (int l = 0; l < lanes; ++l) {
                const auto pixel = [&](int i) -> uchar& {
                    return direction == 0 ? mask.scanLine(l)[i] : mask.scanLine(i)[l];
                };
                for (int i = 0; i < length; ++i)
                    lane[std::size_t(i)] = pixel(i);
                int sum = 0;
                // The sum for pixel 0. The factor drops places outside the lane, and the clamp
                // merely keeps their index valid: with radius 4 only entries 0 to 4 count.
                for (int i = -radius; i <= radius; ++i)
                    sum += lane[std::size_t(std::clamp(i, 0, length - 1))] * (i >= 0 && i < length);
                for (int i = 0; i < length; ++i) {
                    pixel(i) = uchar(sum / (2 * radius + 1));
                    // Moving on by one pixel drops one entry and takes in one, whatever the
                    // radius: with radius 4, going from pixel 5 to 6 drops entry 1 and adds entry
                    // 10. The divisor stays the full window, so places beyond the ends count as
                    // clear.
                    const int leaving = i - radius;
                    const int entering = i + radius + 1;
                    if (leaving >= 0)
                        sum -= lane[std::size_t(leaving)];
                    if (entering < length)
                        sum += lane[std::size_t(entering)];
                }
            }
        }
    }
    QImage shadow(visible.size(), QImage::Format_ARGB32_Premultiplied);
    shadow.fill(QColor::fromRgbF(0, 0, 0, 0.35));
    {
        QPainter tint(&shadow);
        // Keeps the black but multiplies its alpha by the mask's: where the mask is 128, 0.35
        // falls to about 0.18.
        tint.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tint.drawImage(0, 0, mask);
    }
    painter.save();
    // The shadow is already in device pixels; with the transform left on, the zoom would apply
    // twice.
    painter.resetTransform();
    painter.drawImage(visible.topLeft(), shadow);
    painter.restore();
}

} // namespace

size_t qHash(const TextLayout::SizeKey& key, size_t seed)
{
    // Adding 0.0 turns -0.0 into 0.0; the two compare equal and so have to hash alike.
    return qHashMulti(seed, key.string, key.fontSize + 0.0, int(key.style));
}

Size TextLayout::padding(double fontSize, TextStyle style)
{
    switch (style) {
    case TextStyle::plain:
    case TextStyle::outlined: return {0.08 * fontSize, 0.08 * fontSize};
    case TextStyle::pill: return {0.75 * fontSize, 0.28 * fontSize};
    case TextStyle::background:
    case TextStyle::light:
    case TextStyle::framed: return {0.55 * fontSize, 0.28 * fontSize};
    }
    return {};
}

QFont TextLayout::font(double size)
{
    return LabelFont::atPixelSize(size);
}

TextLayout::Measurement TextLayout::measure(const QString& string, double fontSize, TextStyle style)
{
    const LaidOutText text(string, fontSize);
    const Size pad = padding(fontSize, style);
    // At font size 20, a pill text 41.3 wide and 23.2 high becomes 44 by 24, and its box 74 by
    // 35.2.
    const double textWidth = std::ceil(text.width()) + 2;
    const double textHeight = std::ceil(text.height());
    return {textWidth + 2 * pad.width, textHeight + 2 * pad.height, textHeight, textWidth};
}

Size TextLayout::size(const QString& string, double fontSize, TextStyle style)
{
    return sizeCache().find(SizeKey{string, fontSize, style}, [&] {
        const Measurement m = measure(string, fontSize, style);
        return Size{m.boxWidth, m.boxHeight};
    });
}

qsizetype TextLayout::cachedSizes()
{
    return sizeCache().count();
}

RGBA TextLayout::textColor(TextStyle style, const RGBA& color)
{
    switch (style) {
    case TextStyle::plain:
    case TextStyle::outlined:
    case TextStyle::framed: return color;
    case TextStyle::background:
    case TextStyle::pill: return isLight(color) ? rgba::black : rgba::white;
    // The plate is a faint tint of the same colour, on which light text would hardly show, so
    // light colours give way to black.
    case TextStyle::light: return isLight(color) ? rgba::black : color;
    }
    return color;
}

void TextLayout::drawPlate(QPainter& painter, Point origin, const QString& string, double fontSize, TextStyle style,
                           const RGBA& color, const std::optional<VectorPath>& tail,
                           const std::optional<QUuid>& handDrawn)
{
    if (!hasPlate(style))
        return;
    const Size box = size(string, fontSize, style);
    const double lineWidth = std::max(0.08 * fontSize, 1.5);
    // Font size 20 gives a line width of 1.6 and a cap of 1.5; size 100 gives 8 and 2.4, unless a
    // tenth of the box height is less.
    const double handCap = std::min(std::max(0.3 * lineWidth, 1.5), 0.1 * box.height);
    Rect plate(origin, box);
    double radius = 0;
    if (style == TextStyle::framed) {
        // Drawn in by half the border, so that the stroke's outer edge falls on the box.
        plate = Rect(origin.x + lineWidth / 2, origin.y + lineWidth / 2, box.width - lineWidth, box.height - lineWidth);
        radius = handDrawn ? handCap : std::min(fontSize / 2, box.height / 2);
    } else if (style == TextStyle::pill) {
        radius = box.height / 2;
    } else {
        radius = handDrawn ? handCap : std::min(box.height / 2, fontSize / 2);
    }

    VectorPath path;
    path.addRoundedRect(plate, radius);
    if (tail) {
        // United before filling and stroking, so a frame runs around plate and tail without a line
        // across the join, and a translucent fill covers their overlap once.
        const QPainterPath united = path.toPainterPath().united(tail->toPainterPath());
        path = VectorPath::fromPainterPath(united);
    }
    if (handDrawn) {
        // Comes after the union, so that the wobble takes in the tail as well.
        SeededRandom random(*handDrawn);
        path = HandDrawn::shape(path, random);
    }
    const QPainterPath shape = path.toPainterPath(Qt::WindingFill);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (style) {
    case TextStyle::framed: {
        painter.fillPath(shape, isLight(color) ? QColor::fromRgbF(0.1f, 0.1f, 0.1f, 0.9f)
                                               : QColor::fromRgbF(1, 1, 1, 0.95f));
        QPen pen(color.color(), lineWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        pen.setMiterLimit(10);
        painter.strokePath(shape, pen);
        break;
    }
    case TextStyle::light: painter.fillPath(shape, color.withAlpha(0.2).color()); break;
    default: painter.fillPath(shape, color.color()); break;
    }
    painter.restore();
}

void TextLayout::draw(const TextMark& mark, QPainter& painter)
{
    const double s = mark.fontSize;
    // Comes before the check for an empty string, so a label without text still shows its plate,
    // sized as for one space.
    if (hasPlate(mark.style))
        drawPlate(painter, mark.origin, mark.string, s, mark.style, mark.color, mark.tail, mark.handDrawn);
    if (mark.string.isEmpty())
        return;
    const Size pad = padding(s, mark.style);
    // The same padding as in measure(); a change in only one of the two would push the text off
    // centre in its box.
    const QPointF at(mark.origin.x + pad.width, mark.origin.y + pad.height);
    const LaidOutText text(mark.string, s);

    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    switch (mark.style) {
    case TextStyle::plain:
        drawShadow(painter, text, at, 0.12 * s);
        drawGlyphs(painter, text, at, mark.color);
        break;
    case TextStyle::outlined: {
        // A quarter of the font size, centred on the glyph outlines; the fill then covers the inner half.
        QPen halo(Qt::white, 0.25 * s, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        halo.setMiterLimit(10);
        painter.strokePath(text.outlines(at), halo);
        drawGlyphs(painter, text, at, mark.color);
        break;
    }
    default: drawGlyphs(painter, text, at, textColor(mark.style, mark.color)); break;
    }
    painter.restore();
}

} // namespace tarnwick

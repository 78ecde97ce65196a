/*
 * Measures and draws text edits in one font family shipped as resources. size() measures through a
 * cache, and draw() lays the text out again in the measured width; both go through attributed()
 * and StackedLines. Layout works in unscaled units: the measured box is multiplied by the text's
 * scale, and draw() divides it out again and scales the painter instead. Fonts are registered on
 * first use, so a QGuiApplication has to exist by then.
 */
#include "Tarnwick/EditorModel/Rendering/PixelTextLayout.h"

#include "Tarnwick/EditorModel/Rendering/ShippedFont.h"
#include "Tarnwick/EditorModel/Rendering/SizeCache.h"
#include "Tarnwick/EditorModel/Rendering/StackedLines.h"

#include <QFontDatabase>
#include <QPainter>
#include <QStringList>

#include <cmath>

namespace tarnwick {

namespace {

// One face per weight the picture bar offers, of one family.
const QString faces[] = {
    QStringLiteral(":/Tarnwick_EditorModel/fonts/Inter-Regular.otf"),
    QStringLiteral(":/Tarnwick_EditorModel/fonts/Inter-Medium.otf"),
    QStringLiteral(":/Tarnwick_EditorModel/fonts/Inter-SemiBold.otf"),
    QStringLiteral(":/Tarnwick_EditorModel/fonts/Inter-Bold.otf"),
};
// Below this Qt's font engines give up; text that small is invisible anyway.
constexpr double smallestSize = 0.01;
// Given as the width when text is only measured, so that the natural width of its lines can be
// read.
constexpr double unboundedWidth = 1e7;

// The shipped family, its faces registered on first use.
QString family()
{
    // Runs once per process, so a face that failed to load is not tried again. The first face that
    // loads names the family.
    static const QString name = [] {
        QString registered;
        for (const QString& face : faces) {
            const QStringList families = QFontDatabase::applicationFontFamilies(ShippedFont::add(face));
            if (families.isEmpty())
                qWarning("The font %s could not be loaded", qPrintable(face));
            else if (registered.isEmpty())
                registered = families.front();
        }
        return registered.isEmpty() ? QStringLiteral("Inter") : registered;
    }();
    return name;
}

QFont::Weight qtWeight(PixelText::Weight weight)
{
    switch (weight) {
    case PixelText::Weight::regular: return QFont::Normal;
    case PixelText::Weight::medium: return QFont::Medium;
    case PixelText::Weight::semibold: return QFont::DemiBold;
    case PixelText::Weight::bold: return QFont::Bold;
    }
    return QFont::Normal;
}

Qt::Alignment qtAlignment(PixelText::Alignment alignment)
{
    switch (alignment) {
    case PixelText::Alignment::left: return Qt::AlignLeft;
    case PixelText::Alignment::center: return Qt::AlignHCenter;
    case PixelText::Alignment::right: return Qt::AlignRight;
    }
    return Qt::AlignLeft;
}

SizeCache<PixelTextLayout::SizeKey, PixelTextLayout::sizeCacheLimit>& sizeCache()
{
    static SizeCache<PixelTextLayout::SizeKey, PixelTextLayout::sizeCacheLimit> cache;
    return cache;
}

StackedLines layOut(const PixelTextLayout::Attributed& text, double width)
{
    return StackedLines(text.string, text.font, qtAlignment(text.alignment), width);
}

Size measure(const PixelText& text)
{
    QString string = text.string;
    // An empty text, or an empty last line after a newline, gets a space so that there is
    // something to measure.
    if (string.isEmpty() || string.endsWith(QLatin1Char('\n')))
        string.append(QLatin1Char(' '));
    const StackedLines laidOut = layOut(PixelTextLayout::attributed(text, string), unboundedWidth);
    // Two units of slack are added before scaling. A natural width of 40.3 at scale 2 gives (41 +
    // 2) × 2 = 86, and draw() gets 86 / 2 = 43 back.
    return {std::ceil(text.scale * (std::ceil(laidOut.naturalWidth()) + 2)),
            std::ceil(text.scale * std::ceil(laidOut.height()))};
}

} // namespace

size_t qHash(const PixelTextLayout::SizeKey& key, size_t seed)
{
    // Adding 0.0 turns −0.0 into 0.0: the two compare equal, so they must hash alike.
    return qHashMulti(seed, key.string, key.fontSize + 0.0, key.scale + 0.0, int(key.weight));
}

QFont PixelTextLayout::font(double pointSize, PixelText::Weight weight)
{
    QFont font(family());
    font.setWeight(qtWeight(weight));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    // Sizes that are NaN, infinite, zero or negative end up at the smallest size too.
    font.setPointSizeF(std::isfinite(pointSize) && pointSize >= smallestSize ? pointSize : smallestSize);
    return font;
}

// A given string replaces the text's own, which lets measure() add its space without changing the
// edit.
PixelTextLayout::Attributed PixelTextLayout::attributed(const PixelText& text, const std::optional<QString>& string)
{
    return {string.value_or(text.string), font(text.pointSize(), text.weight), text.color, text.alignment};
}

Size PixelTextLayout::size(const PixelText& text)
{
    // Origin, colour and alignment are not in the key, so texts that differ only there share one
    // measurement.
    return sizeCache().find(SizeKey{text.string, text.fontSize, text.scale, text.weight}, [&] { return measure(text); });
}

qsizetype PixelTextLayout::cachedSizes()
{
    return sizeCache().count();
}

void PixelTextLayout::draw(const PixelText& text, QPainter& painter)
{
    if (text.string.isEmpty())
        return;
    const Size box = size(text);
    // Uses the measured width, so centred and right-aligned lines are placed within the same box
    // that size() reports.
    const StackedLines laidOut = layOut(attributed(text), box.width / text.scale);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // Moves before scaling, so the origin itself is not scaled: with origin 10 and scale 2, a
    // glyph at 5 lands at 10 + 2 × 5 = 20.
    painter.translate(text.origin.x, text.origin.y);
    painter.scale(text.scale, text.scale);
    painter.setPen(text.color.color());
    laidOut.layout().draw(&painter, QPointF(0, 0));
    painter.restore();
}

} // namespace tarnwick

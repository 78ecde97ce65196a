/*
 * Draws sample marks for style tiles and caches the finished pictures. A request by style and
 * colour builds a key and a mark laid out on the 128 by 56 pixel canvas, then hands both to
 * image(), which returns the stored picture or has render() draw one. The mark is built before the
 * lookup, so a hit saves only the drawing.
 */
#include "Tarnwick/Editor/Styles/Previews/StylePreview.h"

#include "Tarnwick/Core/RawEnum.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/EditorModel/Rendering/TextLayout.h"

#include <array>
#include <cmath>
#include <numbers>

namespace tarnwick {

namespace {

// The same id every time: the hand-drawn look of pencil lines is seeded by it.
const QUuid lineMarkId(QStringLiteral("00000000-0000-0000-0000-00000000002A"));

// The pencil sample: 21 points with x from 16 to 112 and y swinging 13 around the middle, 28. The
// sine runs one and a quarter periods, so the last point lies at 28 + 13 = 41. The list is built
// on first use and kept, which keeps the returned reference valid.
const QList<Point>& wave()
{
    static const QList<Point> points = [] {
        QList<Point> made;
        for (int i = 0; i <= 20; ++i) {
            const double t = i * 0.05;
            made.append({16 + 96 * t, 28 + 13 * std::sin(2.5 * std::numbers::pi * t)});
        }
        return made;
    }();
    return points;
}

Shape lineShape(EditorTool tool)
{
    // Centred on the canvas: 22 + 84 + 22 = 128 and 10 + 36 + 10 = 56.
    const Rect box(22, 10, 84, 36);
    switch (tool) {
    case EditorTool::arrow:
        return Shape::Arrow{{14, 46}, {112, 12}, std::nullopt};
    case EditorTool::line:
        return Shape::Line{{14, 46}, {114, 10}};
    case EditorTool::filledRectangle:
        return Shape::Rectangle{box, true};
    case EditorTool::ellipse:
        return Shape::Ellipse{box};
    case EditorTool::text:
        return Shape::Text{{34, 12}, QStringLiteral("Aa"), 22, TextStyle::background};
    case EditorTool::pencil:
        return Shape::Pencil{wave()};
    case EditorTool::counter:
        return Shape::Counter{{64, 28}, 1};
    default:
        return Shape::Rectangle{box, false};
    }
}

} // namespace

// QString::number ignores the locale, so a comma here can only separate channels; 0.1 becomes
// 0.10000000000000001.
QString StylePreview::colorKey(const RGBA& color)
{
    // Shortest round-trip forms: exact, so two colours share a key only when they are equal.
    return QStringLiteral("%1,%2,%3,%4")
        .arg(QString::number(color.red, 'g', 17), QString::number(color.green, 'g', 17),
             QString::number(color.blue, 'g', 17), QString::number(color.alpha, 'g', 17));
}

Annotation StylePreview::lineMark(LineStyle style, EditorTool tool, const RGBA& color)
{
    Annotation mark{lineMarkId, lineShape(tool), color, tool == EditorTool::counter ? 3.0 : 5.0};
    mark.lineStyle = style;
    mark.smoothing = StrokeSmoothing::strong;
    return mark;
}

Annotation StylePreview::pointerMark(PointerKind kind, const RGBA& color)
{
    // The random id stays out of the cache key, so a repeated request still finds its picture.
    Annotation mark{QUuid::createUuid(), Shape::Counter{{26, 30}, 1}, color, 3};
    mark.pointer = Pointer{{112, 14}, kind};
    return mark;
}

Annotation StylePreview::textMark(TextStyle style, const RGBA& color)
{
    const QString string = QStringLiteral("Aa");
    const Size size = TextLayout::size(string, 30, style);
    // Half of the spare room goes on each side: a text measuring 40 by 36 starts at (44, 10).
    const Point origin{(pixelWidth - size.width) / 2, (pixelHeight - size.height) / 2};
    return Annotation{QUuid::createUuid(), Shape::Text{origin, string, 30, style}, color, 4};
}

QImage StylePreview::render(const QList<Annotation>& marks)
{
    std::optional<QImage> drawn = AnnotationRenderer::preview(marks, Size{pixelWidth, pixelHeight});
    if (!drawn)
        return {};
    drawn->setDevicePixelRatio(2);
    return *drawn;
}

QImage StylePreview::line(LineStyle style, EditorTool tool, const RGBA& color)
{
    return image(rawValue(tool) + u'-' + rawValue(style) + u'-' + colorKey(color), {lineMark(style, tool, color)});
}

QImage StylePreview::pointer(PointerKind kind, const RGBA& color)
{
    return image(QStringLiteral("pointer-") + rawValue(kind) + u'-' + colorKey(color), {pointerMark(kind, color)});
}

QImage StylePreview::text(TextStyle style, const RGBA& color)
{
    return image(QStringLiteral("text-") + rawValue(style) + u'-' + colorKey(color), {textMark(style, color)});
}

QImage StylePreview::image(const QString& key, const QList<Annotation>& marks)
{
    if (const auto found = m_cache.constFind(key); found != m_cache.cend())
        return *found;
    QImage drawn = render(marks);
    // A failed render is not stored, so the next request for this key tries again.
    if (drawn.isNull())
        return {};
    // Checked before the insert to keep the limit: with 96 pictures stored, a new key empties the
    // cache and leaves one.
    if (m_cache.size() >= cacheLimit)
        m_cache.clear();
    m_cache.insert(key, drawn);
    return drawn;
}

} // namespace tarnwick

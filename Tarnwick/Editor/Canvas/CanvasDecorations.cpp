/*
 * Draws the editor's overlays with a borrowed painter. Picture rectangles and points are mapped to
 * widget coordinates first, and stroke widths, radii and margins are added after that, so they
 * keep their size at every zoom. handle() and cropGrips() take positions already mapped. Apart
 * from pictureSelection(), the methods leave their pen and brush set on the painter.
 */
#include "Tarnwick/Editor/Canvas/CanvasDecorations.h"

#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Geometry/Handles.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace tarnwick {

CanvasDecorations::CanvasDecorations(QPainter& painter, const QTransform& toWidget, QColor accent)
    : m_painter(painter), m_toWidget(toWidget), m_accent(std::move(accent))
{
}

QRectF CanvasDecorations::widgetRect(const Rect& pixels) const
{
    const Rect r = pixels.standardized();
    return m_toWidget.mapRect(QRectF(r.x, r.y, r.width, r.height));
}

void CanvasDecorations::selection(const AnnotationDocument& document, const QSet<QUuid>& selection,
                                  const std::optional<QUuid>& editing)
{
    const bool single = selection.size() == 1;
    for (const QUuid& id : selection) {
        const auto mark = document.annotation(id);
        if (!mark)
            continue;
        if (id != editing) {
            // Flat caps keep the dashes at 4 on, 3 off; square ones would add half a unit at both
            // ends, making 5 on, 2 off.
            QPen dashed(m_accent, 1);
            dashed.setDashPattern({4, 3});
            dashed.setCapStyle(Qt::FlatCap);
            m_painter.setPen(dashed);
            m_painter.setBrush(Qt::NoBrush);
            const QRectF bounds = widgetRect(AnnotationGeometry::bounds(*mark));
            m_painter.drawRect(bounds.adjusted(-outlineGrowth, -outlineGrowth, outlineGrowth, outlineGrowth));
        }
        // The mark being edited gets its handles even when several are selected.
        if (single || id == editing) {
            for (const Handles::Placed& placed : Handles::handles(*mark))
                handle(m_toWidget.map(QPointF(placed.point.x, placed.point.y)));
        }
    }
}

void CanvasDecorations::handle(QPointF center)
{
    m_painter.setPen(QPen(m_accent, handleStroke));
    m_painter.setBrush(Qt::white);
    m_painter.drawEllipse(center, handleRadius, handleRadius);
}

void CanvasDecorations::crop(const Rect& crop, Size imageSize)
{
    const QRectF c = widgetRect(crop);
    const QRectF image = widgetRect(Rect(0, 0, imageSize.width, imageSize.height));
    QPainterPath shade;
    // Inside the image, the crop lies in both rectangles, an even count, and stays clear; the rest
    // of the image counts once and is shaded.
    shade.setFillRule(Qt::OddEvenFill);
    shade.addRect(image);
    shade.addRect(c);
    m_painter.fillPath(shade, QColor(0, 0, 0, qRound(0.55 * 255)));

    m_painter.setBrush(Qt::NoBrush);
    m_painter.setPen(QPen(QColor(255, 255, 255, qRound(0.45 * 255)), 1));
    for (const double third : {1.0 / 3, 2.0 / 3}) {
        const double x = c.left() + c.width() * third;
        const double y = c.top() + c.height() * third;
        m_painter.drawLine(QPointF(x, c.top()), QPointF(x, c.bottom()));
        m_painter.drawLine(QPointF(c.left(), y), QPointF(c.right(), y));
    }
    m_painter.setPen(QPen(Qt::white, 1.5));
    m_painter.drawRect(c);
    cropGrips(c);
}

double CanvasDecorations::cornerArm(const QRectF& crop)
{
    // At most a third of the shorter side: a 30 x 90 crop gets arms of 10, and from 66 x 66 up
    // they stay at 22.
    return std::min({crop.width() / 3, crop.height() / 3, 22.0});
}

double CanvasDecorations::edgeBar(const QRectF& crop)
{
    // At most a quarter of the shorter side. With two arms of a third each, that fills 11/12 of a
    // side at most, so bar and arms keep apart.
    return std::min({crop.width() / 4, crop.height() / 4, 24.0});
}

void CanvasDecorations::cropGrips(const QRectF& crop)
{
    // Half the pen's width outwards, so the inner edge of the stroke runs along the crop's border.
    const QRectF g = crop.adjusted(-gripWidth / 2, -gripWidth / 2, gripWidth / 2, gripWidth / 2);
    const double a = cornerArm(crop);
    const double b = edgeBar(crop);
    QPainterPath grips;
    // dx and dy point into the crop: -1, 1 at the top right draws arms to the left and down. Each
    // corner is one unbroken line, which lets the mitre join make it sharp.
    auto corner = [&](QPointF at, double dx, double dy) {
        grips.moveTo(at + QPointF(dx * a, 0));
        grips.lineTo(at);
        grips.lineTo(at + QPointF(0, dy * a));
    };
    corner(g.topLeft(), 1, 1);
    corner(g.topRight(), -1, 1);
    corner(g.bottomRight(), -1, -1);
    corner(g.bottomLeft(), 1, -1);
    const QPointF mid = g.center();
    grips.moveTo(mid.x() - b / 2, g.top());
    grips.lineTo(mid.x() + b / 2, g.top());
    grips.moveTo(mid.x() - b / 2, g.bottom());
    grips.lineTo(mid.x() + b / 2, g.bottom());
    grips.moveTo(g.left(), mid.y() - b / 2);
    grips.lineTo(g.left(), mid.y() + b / 2);
    grips.moveTo(g.right(), mid.y() - b / 2);
    grips.lineTo(g.right(), mid.y() + b / 2);
    QPen pen(Qt::white, gripWidth);
    // Square caps add 2 units at each end, so a bar of 24 is painted 28 long.
    pen.setCapStyle(Qt::SquareCap);
    pen.setJoinStyle(Qt::MiterJoin);
    m_painter.setPen(pen);
    m_painter.setBrush(Qt::NoBrush);
    m_painter.drawPath(grips);
}

void CanvasDecorations::pictureSelection(const Rect& area)
{
    // Half a unit outwards puts the 1-unit line just outside the selected area.
    const QRectF r = widgetRect(area).adjusted(-0.5, -0.5, 0.5, 0.5);
    m_painter.save();
    m_painter.setBrush(Qt::NoBrush);
    // Solid white below, black dashes on top: the gaps stay white, so the outline shows on dark
    // and light pictures alike.
    m_painter.setPen(QPen(Qt::white, 1));
    m_painter.drawRect(r);
    QPen dashed(Qt::black, 1);
    dashed.setDashPattern({4, 4});
    dashed.setCapStyle(Qt::FlatCap);
    m_painter.setPen(dashed);
    m_painter.drawRect(r);
    m_painter.restore();
}

} // namespace tarnwick

/*
 * Shows a magnified square of image pixels beside the pointer. show() cuts the patch, enlarges it
 * once and places the frame, and only then shows the label, which is laid out against that frame.
 * paint() reuses the enlarged image, so a repaint needs no scaling. Loupe and label request their
 * repaints separately, each for its own area, which is why install() gives the host to both.
 */
#include "Tarnwick/SharedUI/MagnifierLayer.h"

#include "Tarnwick/Core/Images/ImageProcessing.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <cmath>

namespace tarnwick {

namespace {

constexpr double offset = 20;
constexpr double bottomRoom = 30;
constexpr double cornerRadius = 10;
// With 15 cells this is index 7, leaving seven cells on either side of the middle one.
constexpr int middle = MagnifierLayer::cells / 2;

// Beside the pointer: to its right unless that leaves the bounds, under it unless that
// comes within 30 points of the bottom.
QRectF loupeFrame(QPointF point, const QRectF& bounds)
{
    constexpr double side = MagnifierLayer::side;
    // The side is 135. In bounds 1000 wide, a pointer at x 900 would need 900 + 20 + 135 = 1055,
    // so the loupe goes left, to 745, and ends 20 points before the pointer.
    const double x = bounds.width() < point.x() + offset + side ? point.x() - offset - side : point.x() + offset;
    // In bounds 800 high, a pointer at y 630 would put the bottom at 785, past 770, so the loupe
    // starts at 475 instead. The flipped position is not checked against the top edge.
    const double y = point.y() + offset + side > bounds.height() - bottomRoom ? point.y() - offset - side
                                                                             : point.y() + offset;
    return QRectF(x, y, side, side);
}

// One path for all lines: one stroke instead of 28.
const QPainterPath& gridPath()
{
    // Built on first use in the loupe's own coordinates and kept; paintGrid() moves a copy to the
    // frame.
    static const QPainterPath path = [] {
        QPainterPath lines;
        // Lines run from 9 to 126 in steps of 9, so the outer edges get none.
        for (int k = MagnifierLayer::cellSide; k < MagnifierLayer::side; k += MagnifierLayer::cellSide) {
            lines.moveTo(k, 0);
            lines.lineTo(k, MagnifierLayer::side);
            lines.moveTo(0, k);
            lines.lineTo(MagnifierLayer::side, k);
        }
        return lines;
    }();
    return path;
}

void paintGrid(QPainter& painter, const QRectF& frame)
{
    painter.setPen(QPen(QColor(255, 255, 255, 31), 0.5));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(gridPath().translated(frame.topLeft()));
}

// The middle cell's frame, on a soft dark edge so that it shows on light pixels too.
void paintCentre(QPainter& painter, const QRectF& frame)
{
    // The cell starts 7 * 9 = 63 points from the frame's left and top.
    const QRectF cell(frame.left() + middle * MagnifierLayer::cellSide, frame.top() + middle * MagnifierLayer::cellSide,
                      MagnifierLayer::cellSide, MagnifierLayer::cellSide);
    painter.setBrush(Qt::NoBrush);
    // The wide dark stroke must come first: the 1.5-point white one then covers its middle and
    // leaves 1 point of dark on both sides.
    painter.setPen(QPen(QColor(0, 0, 0, 122), 3.5));
    painter.drawRect(cell);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.drawRect(cell);
}

} // namespace

void MagnifierLayer::install(QWidget* host)
{
    m_host = host;
    m_label.install(host);
    changed(QRect());
}

void MagnifierLayer::hide()
{
    const QRect before = loupeArea();
    m_visible = false;
    // The label asks for the repaint of its own area, so the loupe's changed() leaves it out.
    m_label.setHidden(true);
    changed(before);
}

void MagnifierLayer::show(QPointF point, QPoint pixel, const QImage& image, const QRectF& bounds,
                          bool showsCoordinates)
{
    // The patch is cut before any member changes, so a failure goes through hide() with the old
    // area still known.
    std::optional<QImage> patch = ImageProcessing::patch(image, pixel.x(), pixel.y(), cells);
    if (!patch) {
        hide();
        return;
    }
    const QRect before = loupeArea();
    m_patch = std::move(*patch);
    // 135 divided by 15 is exactly 9, so nearest-neighbour scaling turns a pixel into a full 9 by
    // 9 block. The premultiplied format is the one Qt's raster painting handles quickly.
    m_zoomed = m_patch.scaled(side, side, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                   .convertToFormat(QImage::Format_ARGB32_Premultiplied);
    m_frame = loupeFrame(point, bounds);
    m_visible = true;
    changed(before);

    // The pixel under the pointer sits in the middle of the patch, so the colour read out is that
    // of the framed cell.
    const std::optional<RGBColor> color = ImageProcessing::pixelColor(m_patch, middle, middle);
    const QString hex = color ? color->hex() : QString();
    if (showsCoordinates) {
        // The numbers are the pointer's host coordinates, not the image pixel, cut towards zero:
        // 12.9 reads 12. This form has no swatch.
        const QString text = QStringLiteral("%1, %2  %3")
                                 .arg(qint64(std::trunc(point.x())))
                                 .arg(qint64(std::trunc(point.y())))
                                 .arg(hex);
        m_label.show(text, std::nullopt, m_frame, bounds);
    } else {
        m_label.show(hex, color ? std::optional(QColor(color->red, color->green, color->blue)) : std::nullopt,
                     m_frame, bounds);
    }
}

QRect MagnifierLayer::loupeArea() const
{
    return m_visible ? m_frame.toAlignedRect().adjusted(-1, -1, 1, 1) : QRect();
}

QRect MagnifierLayer::area() const
{
    return loupeArea().united(m_label.area());
}

void MagnifierLayer::changed(const QRect& before)
{
    if (!m_host)
        return;
    const QRect dirty = before.united(loupeArea());
    if (!dirty.isEmpty())
        m_host->update(dirty);
}

void MagnifierLayer::paint(QPainter& painter) const
{
    if (m_visible) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        // Whole cells per pixel, never blended with their neighbours.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        QBrush zoom(m_zoomed);
        // A texture brush is anchored at the painter's origin and repeats; without the shift the
        // cells would be displaced and wrapped around inside the loupe.
        zoom.setTransform(QTransform::fromTranslate(m_frame.left(), m_frame.top()));
        // The patch is opaque (black where it leaves the image): it is the loupe's background too.
        painter.setPen(Qt::NoPen);
        painter.setBrush(zoom);
        painter.drawRoundedRect(m_frame, cornerRadius, cornerRadius);
        paintGrid(painter, m_frame);
        paintCentre(painter, m_frame);
        // The border lies inside the loupe's frame, above its content.
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        // Insetting by half the 2-point pen and reducing the radius from 10 to 9 makes the
        // border's outer edge follow the filled shape's corners.
        painter.drawRoundedRect(m_frame.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);
        painter.restore();
    }
    m_label.paint(painter);
}

} // namespace tarnwick

/*
 * Paints a preview image centred on a style tile that can be clicked, with its selected look fixed
 * at construction.
 */
#include "Tarnwick/Editor/Styles/Previews/PreviewTile.h"

#include "Tarnwick/Editor/Styles/Previews/StyleTile.h"

#include <QPainter>

namespace tarnwick {

PreviewTile::PreviewTile(const QImage& image, const QString& title, bool isSelected, QWidget* parent)
    : QAbstractButton(parent)
    , m_image(image)
    , m_selected(isSelected)
{
    setFixedSize(tileSize);
    setToolTip(title);
    setAccessibleName(title);
    // The selected state, for assistive tools.
    setCheckable(true);
    setChecked(isSelected);
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

void PreviewTile::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    StyleTile::paint(painter, rect(), m_selected, palette());
    if (m_image.isNull())
        return;
    // A missing preview leaves the tile empty but working.
    const QSizeF points = m_image.deviceIndependentSize();
    // Works in points, not pixels: an image of 128 × 56 pixels at a device pixel ratio of 2
    // measures 64 × 28, so it starts at (5, 5) in the 74 × 38 tile.
    const QPointF at((width() - points.width()) / 2, (height() - points.height()) / 2);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(QRectF(at, points), m_image);
}

} // namespace tarnwick

#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include <QColor>
#include <QSet>
#include <QTransform>
#include <QUuid>

#include <optional>

class QPainter;

namespace tarnwick {

// What the canvas draws over the marks: selection outlines and handles, the crop's shade,
// thirds, border and grips, the picture-mode selection. In widget coordinates, where one
// unit is one screen point whatever the zoom; `toWidget` maps picture pixels there.
class CanvasDecorations {
public:
    static constexpr double handleRadius = 5;
    static constexpr double handleStroke = 1.5;
    static constexpr double outlineGrowth = 2;
    static constexpr double gripWidth = 4;

    CanvasDecorations(QPainter& painter, const QTransform& toWidget, QColor accent);

    // Dashed outlines of the selected marks, and the handles when one is selected. A mark
    // being typed into shows its handles only.
    void selection(const AnnotationDocument& document, const QSet<QUuid>& selection,
                   const std::optional<QUuid>& editing);
    void handle(QPointF center);
    void crop(const Rect& crop, Size imageSize);
    void cropGrips(const QRectF& crop);
    void pictureSelection(const Rect& area);

    // Lengths of the crop grips for a crop of that size on screen.
    static double cornerArm(const QRectF& crop);
    static double edgeBar(const QRectF& crop);

private:
    QRectF widgetRect(const Rect& pixels) const;

    QPainter& m_painter;
    QTransform m_toWidget;
    QColor m_accent;
};

} // namespace tarnwick

#pragma once

#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include <QImage>
#include <QRect>
#include <QSet>
#include <QTransform>

#include <array>
#include <functional>
#include <optional>

namespace tarnwick {

// A freehand stroke being drawn, on top of a cached layer of every mark. When a step only
// changes the points of the topmost stroke, only the pixels that change are laid down again:
// those its changed end reaches, and its shadow around them, with the marks drawn over the
// stroke (the counters) laid down again there as well. The layer then holds what drawing
// every mark afresh would give, pixel for pixel, as the stroke grows and once it ends.
class GrowingStroke {
public:
    // How the layer's owner draws it.
    struct Drawing {
        // The layer drawn as it is, but without those marks; a null image when that cannot be done.
        std::function<QImage(const QSet<QUuid>& without)> without;
        // Lays only those marks over the layer, within the area, as drawing every mark lays them.
        std::function<void(QImage& layer, const QRect& area, const QSet<QUuid>& only)> only;
    };

    // The layer's pixels that change when `before` becomes `after`: nothing when the change is
    // not one of the stroke's points.
    std::optional<QRect> changedArea(const AnnotationDocument& before, const AnnotationDocument& after,
                                     const QTransform& toDevice, QSize layer);
    // Brings a layer that shows `before` to `after`; false, with the layer as it was, when the
    // change is not such a step (the caller then draws it).
    bool follow(QImage& layer, const AnnotationDocument& before, const AnnotationDocument& after,
                const QTransform& toDevice, const Drawing& drawing);
    // The layer was drawn another way: what is kept of it is of no more use.
    void reset();

private:
    struct Step {
        Annotation from;
        Annotation to;
        QRect area;
    };
    // What a mark paints, kept for the last few marks asked about.
    struct Painted {
        Annotation mark;
        VectorPath path;
        bool filled = false;
    };

    std::optional<Step> step(const AnnotationDocument& before, const AnnotationDocument& after,
                             const QTransform& toDevice, QSize layer);
    const Painted& painted(const Annotation& mark);

    std::array<std::optional<Painted>, 2> m_painted;
    qsizetype m_nextPainted = 0;
    // The layer without the stroke and the marks over it, and what it was made for.
    QImage m_below;
    QSet<QUuid> m_over;
    std::optional<Annotation> m_drawn;
    QTransform m_toDevice;
};

} // namespace tarnwick

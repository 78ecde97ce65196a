#pragma once

#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include <QImage>
#include <QRect>
#include <QTransform>

#include <array>
#include <functional>
#include <optional>

namespace tarnwick {

// A freehand stroke being drawn, on top of a cached layer of every mark. When a step only
// changes the points of the topmost stroke, only the pixels that change are laid down again:
// those its changed end reaches, and its shadow around them. The layer then holds what
// drawing every mark afresh would give, pixel for pixel, as the stroke grows and once it ends.
class GrowingStroke {
public:
    // The layer drawn as it is, but without the stroke; a null image when that cannot be done.
    using DrawBelow = std::function<QImage(const QUuid& stroke)>;

    // The layer's pixels that change when `before` becomes `after`: nothing when the change is
    // not one of the stroke's points, or when anything else is drawn there above the stroke.
    std::optional<QRect> changedArea(const AnnotationDocument& before, const AnnotationDocument& after,
                                     const QTransform& toDevice, QSize layer);
    // Brings a layer that shows `before` to `after`; false, with the layer as it was, when the
    // change is not such a step or a counter lies where it changes (the caller then draws it).
    bool follow(QImage& layer, const AnnotationDocument& before, const AnnotationDocument& after,
                const QTransform& toDevice, const DrawBelow& below);
    // The layer was drawn another way: what is kept of it is of no more use.
    void reset();

private:
    struct Step {
        Annotation from;
        Annotation to;
        QRect area;
        // A counter, drawn over every mark, lies in the area.
        bool underCounter = false;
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
    // The layer without the stroke, and what it was made for.
    QImage m_below;
    std::optional<Annotation> m_drawn;
    QTransform m_toDevice;
};

} // namespace tarnwick

#pragma once

#include "Tarnwick/EditorModel/Model/LineStyle.h"
#include "Tarnwick/EditorModel/Model/ModelResult.h"
#include "Tarnwick/EditorModel/Model/Pointer.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"
#include "Tarnwick/EditorModel/Model/Shape.h"
#include "Tarnwick/EditorModel/Model/StrokeSmoothing.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUuid>

#include <optional>

namespace tarnwick {

class VectorPath;

// One vector mark over a picture: its kind and geometry (`shape`) and its look. The id stays
// the same through moves, resizes and restyling; caches of the geometry are keyed by it.
struct Annotation {
    QUuid id;
    Shape shape;
    RGBA color;
    // Pixels of the picture; further sizes (arrow heads, counter discs) derive from it.
    double lineWidth = 0;
    // Absent: the mark has no style of its own (the editor draws it solid).
    std::optional<LineStyle> lineStyle = std::nullopt;
    // Only text labels and counters draw theirs (canPoint()).
    std::optional<Pointer> pointer = std::nullopt;
    // Absent counts as `normal`.
    std::optional<StrokeSmoothing> smoothing = std::nullopt;

    bool canPoint() const { return shape.is<Shape::Text>() || shape.is<Shape::Counter>(); }
    bool isCounter() const { return shape.is<Shape::Counter>(); }

    // The smoothed path through freehand points with this mark's smoothing and width.
    VectorPath strokePath(const QList<Point>& points) const;

    // Required keys "id", "shape", "color", "lineWidth"; "outlineStyle", "pointer" and
    // "smoothing" only when set. Fails when a number is not finite.
    ModelResult<QJsonObject> toJson() const;
    // Fails on a bad required key; optional fields that cannot be read are left out, and the
    // older forms ("style" inside an arrow, a bare pointer point with "pointerStyle") are read.
    static ModelResult<Annotation> fromJson(const QJsonValue& value);

    friend bool operator==(const Annotation&, const Annotation&) = default;
};

size_t qHash(const Annotation& mark, size_t seed = 0);

} // namespace tarnwick

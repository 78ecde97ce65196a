#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/EditorModel/Model/ModelResult.h"
#include "Tarnwick/EditorModel/Model/PointerKind.h"

#include <QJsonObject>
#include <QJsonValue>

namespace tarnwick {

// A pointer from a label (text or counter) to a point of the picture.
struct Pointer {
    Point tip;
    PointerKind kind = PointerKind::arrow;

    // {"tip": [x, y], "kind": text}; fails when the tip is not finite.
    ModelResult<QJsonObject> toJson() const;
    // Both keys are required; the kind is read leniently.
    static ModelResult<Pointer> fromJson(const QJsonValue& value);

    friend bool operator==(const Pointer&, const Pointer&) = default;
};

inline size_t qHash(const Pointer& pointer, size_t seed = 0)
{
    return qHash(pointer.kind, qHash(pointer.tip, seed));
}

} // namespace tarnwick

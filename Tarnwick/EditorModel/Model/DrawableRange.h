#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/Shape.h"

#include <QStringList>

namespace tarnwick {

// What the readers of stored marks accept as drawable. Edit data comes from files that may be
// damaged or crafted; a coordinate millions of pixels away or a line thousands of pixels wide
// would make the geometry and every later export allocate without bound. Reading brings such
// values into range (not-a-number to 0) and names the fields it changed.
struct DrawableRange {
    DrawableRange() = delete;

    // Beyond any picture the decoders accept on its longer side.
    static constexpr double coordinateLimit = 1'000'000;
    // Line widths and font sizes, either sign.
    static constexpr double sizeLimit = 10'000;

    // Each adds the field's name to `clamped` when it changed the value.
    static double coordinate(double value, QLatin1StringView field, QStringList& clamped);
    static double size(double value, QLatin1StringView field, QStringList& clamped);
    static Point point(Point p, QLatin1StringView field, QStringList& clamped);
    static Rect rect(const Rect& r, QLatin1StringView field, QStringList& clamped);
    static Shape shape(Shape shape, QStringList& clamped);
};

} // namespace tarnwick

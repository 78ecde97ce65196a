#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"
#include "Tarnwick/EditorModel/Model/TextStyle.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tarnwick {

// One text label to draw.
struct TextMark {
    // May hold line breaks.
    QString string;
    // The top-left corner of the label's box.
    Point origin;
    double fontSize = 0;
    TextStyle style = TextStyle::background;
    RGBA color;
    // The seed of a hand-drawn plate outline; set only for the pencil line style.
    std::optional<QUuid> handDrawn;
    // A pointer tail merged into the plate.
    std::optional<VectorPath> tail;
};

} // namespace tarnwick

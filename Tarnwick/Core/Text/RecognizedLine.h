#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"

#include <QList>
#include <QString>

namespace tarnwick {

// One word of a recognised line, its box in the line's coordinates (below).
struct RecognizedWord {
    QString text;
    Rect box;

    friend bool operator==(const RecognizedWord&, const RecognizedWord&) = default;
};

// One line of text found in an image.
struct RecognizedLine {
    QString text;
    // Normalised image coordinates (0 to 1 on both axes) with the origin at the lower-left
    // corner and y growing upward, as the recogniser delivers them: a larger y is higher up.
    Rect box;
    // Its words left to right, when the recogniser tells them (for selecting text on a
    // picture); their texts joined by blanks make `text`.
    QList<RecognizedWord> words = {};

    friend bool operator==(const RecognizedLine&, const RecognizedLine&) = default;
};

inline size_t qHash(const RecognizedLine& line, size_t seed = 0)
{
    return qHash(line.box, qHash(line.text, seed));
}

} // namespace tarnwick

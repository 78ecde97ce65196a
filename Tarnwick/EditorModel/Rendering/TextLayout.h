#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/EditorModel/Geometry/VectorPath.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"
#include "Tarnwick/EditorModel/Model/TextStyle.h"
#include "Tarnwick/EditorModel/Rendering/TextMark.h"

#include <QFont>
#include <QString>
#include <QUuid>

#include <optional>

class QPainter;

namespace tarnwick {

// Measures and draws text labels: a box at the mark's origin, the size of the text plus a
// padding that depends on the style, with a plate behind the text for the plate styles. All
// sizes are pixels of the picture.
class TextLayout {
public:
    TextLayout() = delete;

    struct SizeKey {
        QString string;
        double fontSize = 0;
        TextStyle style = TextStyle::background;
        friend bool operator==(const SizeKey&, const SizeKey&) = default;
    };

    struct Measurement {
        double boxWidth = 0;
        double boxHeight = 0;
        double textHeight = 0;
        double textWidth = 0;
    };

    // The label box, padding included, from the process-wide size cache.
    static Size size(const QString& string, double fontSize, TextStyle style);
    // Measured afresh; the empty string measures as one space.
    static Measurement measure(const QString& string, double fontSize, TextStyle style);
    // (horizontal, vertical).
    static Size padding(double fontSize, TextStyle style);
    static QFont font(double size);
    // The text's colour for a style on a mark colour.
    static RGBA textColor(TextStyle style, const RGBA& color);
    // The plate alone (nothing for plain and outlined).
    static void drawPlate(QPainter& painter, Point origin, const QString& string, double fontSize, TextStyle style,
                          const RGBA& color, const std::optional<VectorPath>& tail,
                          const std::optional<QUuid>& handDrawn);
    static void draw(const TextMark& mark, QPainter& painter);

    // The size cache is emptied when a store finds it above this many entries.
    static constexpr qsizetype sizeCacheLimit = 512;
    static qsizetype cachedSizes();
};

size_t qHash(const TextLayout::SizeKey& key, size_t seed = 0);

} // namespace tarnwick

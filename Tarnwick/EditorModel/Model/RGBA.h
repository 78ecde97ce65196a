#pragma once

#include "Tarnwick/EditorModel/Model/ModelResult.h"

#include <QColor>
#include <QHashFunctions>
#include <QJsonObject>
#include <QJsonValue>

#include <array>
#include <cmath>

namespace tarnwick {

// The one colour type of the annotation model: sRGB components and a straight (not
// premultiplied) alpha, nominally 0 to 1. Nothing clamps them; the drawing gets them as they are.
struct RGBA {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 1;

    RGBA withAlpha(double newAlpha) const { return {red, green, blue, newAlpha}; }
    // 0.299 r + 0.587 g + 0.114 b of the stored components; alpha plays no part.
    double luminance() const { return 0.299 * red + 0.587 * green + 0.114 * blue; }
    // Black text on colours with a luminance above 0.65, white text on the others.
    RGBA contrastingText() const;
    // The colour for QPainter (extended sRGB when a component lies outside 0 to 1).
    QColor color() const;

    // {"red", "green", "blue", "alpha"}, all four always.
    QJsonObject toJson() const;
    // Strict: an object with all four keys as numbers; other keys are ignored.
    static ModelResult<RGBA> fromJson(const QJsonValue& value);

    friend bool operator==(const RGBA&, const RGBA&) = default;
};

size_t qHash(const RGBA& color, size_t seed = 0);

inline bool isFinite(const RGBA& c)
{
    return std::isfinite(c.red) && std::isfinite(c.green) && std::isfinite(c.blue) && std::isfinite(c.alpha);
}

// The named colours of RGBA and the editor's palette (digit keys 1 to 8, in this order).
namespace rgba {
inline constexpr RGBA red{1, 0.231, 0.188, 1};
inline constexpr RGBA orange{1, 0.584, 0, 1};
inline constexpr RGBA yellow{1, 0.8, 0, 1};
inline constexpr RGBA green{0.204, 0.78, 0.349, 1};
inline constexpr RGBA blue{0, 0.478, 1, 1};
inline constexpr RGBA purple{0.686, 0.322, 0.871, 1};
inline constexpr RGBA black{0, 0, 0, 1};
inline constexpr RGBA white{1, 1, 1, 1};
inline constexpr std::array<RGBA, 8> palette{red, orange, yellow, green, blue, purple, black, white};
} // namespace rgba

} // namespace tarnwick

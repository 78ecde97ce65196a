/*
 * Gives a colour its JSON form, its QColor, its hash and the black or white text to set on it.
 * Components pass through without a range check in both directions.
 */
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include "Tarnwick/Core/Geometry/Point.h"

namespace tarnwick {

namespace {

// Shared by toJson and fromJson; the order must match the fields of RGBA, which fromJson fills by
// position.
constexpr QLatin1StringView componentKeys[] = {
    QLatin1StringView("red"),
    QLatin1StringView("green"),
    QLatin1StringView("blue"),
    QLatin1StringView("alpha"),
};

} // namespace

// The palette's yellow comes to 0.299 + 0.470 = 0.769 and gets black text; its orange, at 0.299 +
// 0.343 = 0.642, just misses the limit and gets white.
RGBA RGBA::contrastingText() const
{
    return luminance() > 0.65 ? rgba::black : rgba::white;
}

QColor RGBA::color() const
{
    return QColor::fromRgbF(float(red), float(green), float(blue), float(alpha));
}

QJsonObject RGBA::toJson() const
{
    return {
        {componentKeys[0], red},
        {componentKeys[1], green},
        {componentKeys[2], blue},
        {componentKeys[3], alpha},
    };
}

ModelResult<RGBA> RGBA::fromJson(const QJsonValue& value)
{
    if (!value.isObject())
        return ModelError{QStringLiteral("A colour is not an object")};
    const QJsonObject object = value.toObject();
    double components[4] = {};
    for (int i = 0; i < 4; ++i) {
        const QJsonValue component = object.value(componentKeys[i]);
        if (!component.isDouble())
            return ModelError{QStringLiteral("Colour key \"%1\" is missing or not a number").arg(componentKeys[i])};
        components[i] = component.toDouble();
    }
    return RGBA{components[0], components[1], components[2], components[3]};
}

size_t qHash(const RGBA& color, size_t seed)
{
    // Each result seeds the next, so the order of the components counts.
    seed = hashCoordinate(color.red, seed);
    seed = hashCoordinate(color.green, seed);
    seed = hashCoordinate(color.blue, seed);
    return hashCoordinate(color.alpha, seed);
}

} // namespace tarnwick

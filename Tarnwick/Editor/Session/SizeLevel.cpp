/*
 * Maps the five size levels to points and back through two tables indexed by the level's raw
 * value, steps between neighboring levels and reads a stored level from JSON.
 */
#include "Tarnwick/Editor/Session/SizeLevel.h"

#include <cmath>

namespace tarnwick::sizeLevels {

namespace {

// Both tables run from extraSmall to extraLarge and must stay ascending, as the tie rule of
// nearest() depends on it.
constexpr std::array<double, 5> fontSizes{14, 18, 24, 32, 44};
constexpr std::array<double, 5> lineWidths{2.5, 5, 8, 12, 16};

SizeLevel nearest(const std::array<double, 5>& sizes, double points)
{
    std::size_t best = 0;
    for (std::size_t i = 1; i < sizes.size(); ++i) {
        // The strict comparison keeps the earlier entry on a tie: 16 points lie 2 from both 14 and
        // 18, so the result is extraSmall.
        if (std::abs(sizes[i] - points) < std::abs(sizes[best] - points))
            best = i;
    }
    return all[best];
}

} // namespace

double fontSize(SizeLevel level)
{
    return fontSizes[std::size_t(level)];
}

double lineWidth(SizeLevel level)
{
    return lineWidths[std::size_t(level)];
}

SizeLevel smaller(SizeLevel level)
{
    return level == SizeLevel::extraSmall ? level : SizeLevel(int(level) - 1);
}

SizeLevel larger(SizeLevel level)
{
    return level == SizeLevel::extraLarge ? level : SizeLevel(int(level) + 1);
}

SizeLevel nearestFontSize(double points)
{
    return nearest(fontSizes, points);
}

SizeLevel nearestLineWidth(double points)
{
    return nearest(lineWidths, points);
}

std::optional<SizeLevel> fromJson(const QJsonValue& value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    // Fractions such as 2.5 and values outside the levels are refused before the cast, so the
    // result can index the tables.
    if (number != std::floor(number) || number < 0 || number > 4)
        return std::nullopt;
    return SizeLevel(int(number));
}

} // namespace tarnwick::sizeLevels

#pragma once

#include <QJsonValue>

#include <array>
#include <optional>

namespace tarnwick {

// The five size steps of the tools' styles; the raw value is the stored integer.
enum class SizeLevel { extraSmall = 0, small = 1, medium = 2, large = 3, extraLarge = 4 };

namespace sizeLevels {

inline constexpr std::array<SizeLevel, 5> all{SizeLevel::extraSmall, SizeLevel::small, SizeLevel::medium,
                                              SizeLevel::large, SizeLevel::extraLarge};

// Points: the size of text, and the width of lines.
double fontSize(SizeLevel level);
double lineWidth(SizeLevel level);
// One step down or up, stopping at the ends.
SizeLevel smaller(SizeLevel level);
SizeLevel larger(SizeLevel level);
// The closest level; a tie goes to the smaller one.
SizeLevel nearestFontSize(double points);
SizeLevel nearestLineWidth(double points);

// An integer 0 to 4; anything else is unreadable.
std::optional<SizeLevel> fromJson(const QJsonValue& value);

} // namespace sizeLevels

} // namespace tarnwick

#pragma once

#include <QHashFunctions>
#include <QString>
#include <QStringView>

#include <optional>

namespace tarnwick {

// An opaque 8-bit colour; settings keep it as text of the form "#1E1E1E".
struct RGBColor {
    quint8 red = 0;
    quint8 green = 0;
    quint8 blue = 0;

    // "#" and two upper-case hexadecimal digits per component: always 7 characters.
    QString hex() const;
    // An optional single "#", then exactly six characters: hexadecimal digits of either case, the
    // first of which may be a "+" (five digits follow) or a "-" before five zeros; nothing otherwise.
    static std::optional<RGBColor> fromHex(QStringView text);

    bool operator==(const RGBColor&) const = default;
};

inline size_t qHash(const RGBColor& color, size_t seed = 0)
{
    return ::qHash((uint(color.red) << 16) | (uint(color.green) << 8) | color.blue, seed);
}

} // namespace tarnwick

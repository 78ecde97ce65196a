/*
 * Remembers a selected area together with its display, and turns it back into a rectangle later.
 * New areas are measured from the display's corner, while values read from JSON may still be
 * global; isGlobal tells rect which of the two it has. display picks the display to use, and rect
 * then places and clips the area on it.
 */
#include "Tarnwick/Core/Geometry/PreviousArea.h"

#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/JsonReader.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

constexpr QStringView displayIDKey = u"displayID";
constexpr QStringView xKey = u"x";
constexpr QStringView yKey = u"y";
constexpr QStringView widthKey = u"width";
constexpr QStringView heightKey = u"height";
constexpr QStringView relativeKey = u"relative";

// A finite number, or nothing: a stored NaN or infinity would only produce nonsense rectangles.
std::optional<double> finiteNumber(const JsonReader& reader, QStringView key)
{
    const auto value = reader.optionalDouble(key);
    return value && std::isfinite(*value) ? value : std::nullopt;
}

// The range is checked before narrowing, since 4294967296 would wrap to 0 and name a different
// display.
std::optional<quint32> displayNumber(const JsonReader& reader)
{
    const auto value = reader.optionalInteger(displayIDKey);
    if (!value || *value < 0 || *value > qint64(std::numeric_limits<quint32>::max()))
        return std::nullopt;
    return quint32(*value);
}

} // namespace

// Stores the distance from the frame's corner: x 2020 on a frame that starts at 1920 is kept as
// 100.
PreviousArea::PreviousArea(quint32 displayID, const GlobalRect& rect, const GlobalRect& frame)
    : displayID(displayID)
{
    const GlobalRect r = rect.standardized();
    x = r.minX() - frame.minX();
    y = r.minY() - frame.minY();
    width = r.width();
    height = r.height();
}

std::optional<GlobalRect> PreviousArea::rect(const DisplayInfo& on) const
{
    const GlobalRect area = isGlobal ? GlobalRect(x, y, width, height)
                                     : GlobalRect(on.frame.minX() + x, on.frame.minY() + y, width, height);
    // The display may be smaller than the one the area came from: x 100 and width 1000 on a
    // display 800 wide leave 700. Less than one point in either direction counts as no area.
    const auto common = area.intersection(on.frame);
    if (!common || common->width() < 1 || common->height() < 1)
        return std::nullopt;
    return common;
}

// Falls back from the stored display to the one under the cursor, then to the first in the list;
// the result is empty only for an empty list.
std::optional<DisplayInfo> PreviousArea::display(const QList<DisplayInfo>& among, GlobalPoint cursor) const
{
    const auto stored = std::find_if(among.cbegin(), among.cend(),
                                     [this](const DisplayInfo& d) { return d.id == displayID; });
    if (stored != among.cend())
        return *stored;
    if (const auto underPointer = CoordinateSpace::display(cursor, among))
        return underPointer;
    return among.isEmpty() ? std::nullopt : std::optional(among.first());
}

std::optional<PreviousArea> PreviousArea::fromJson(const QJsonValue& json)
{
    if (!json.isObject())
        return std::nullopt;
    const JsonReader reader(json.toObject());
    const auto id = displayNumber(reader);
    const auto x = finiteNumber(reader, xKey);
    const auto y = finiteNumber(reader, yKey);
    const auto width = finiteNumber(reader, widthKey);
    const auto height = finiteNumber(reader, heightKey);
    // One missing or unusable field rejects the whole value, so no area is built from partial
    // data.
    if (!id || !x || !y || !width || !height)
        return std::nullopt;

    PreviousArea area;
    area.displayID = *id;
    area.x = *x;
    area.y = *y;
    area.width = *width;
    area.height = *height;
    // Older values carry no "relative" and were stored in global coordinates.
    const auto relative = reader.optionalBool(relativeKey);
    // The key holds the opposite of isGlobal, as toJson writes it; the two negations must change
    // together.
    area.isGlobal = relative ? !*relative : true;
    return area;
}

QJsonObject PreviousArea::toJson() const
{
    // The id is widened to qint64 because one above 2147483647 would turn negative as an int, and
    // displayNumber rejects negative ids.
    return QJsonObject{
        {displayIDKey.toString(), qint64(displayID)},
        {xKey.toString(), x},
        {yKey.toString(), y},
        {widthKey.toString(), width},
        {heightKey.toString(), height},
        {relativeKey.toString(), !isGlobal},
    };
}

// Coordinates go through hashCoordinate so that 0 and -0, which compare equal, also hash alike.
size_t qHash(const PreviousArea& area, size_t seed)
{
    seed = ::qHash(area.displayID, seed);
    seed = hashCoordinate(area.x, seed);
    seed = hashCoordinate(area.y, seed);
    seed = hashCoordinate(area.width, seed);
    seed = hashCoordinate(area.height, seed);
    return ::qHash(area.isGlobal, seed);
}

} // namespace tarnwick

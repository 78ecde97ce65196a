#pragma once

#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <optional>

namespace tarnwick {

// The last captured area, kept so that the same rectangle can be taken again.
struct PreviousArea {
    quint32 displayID = 0;
    double x = 0;         // relative to the display frame's left edge, or global when isGlobal
    double y = 0;         // likewise for the top edge
    double width = 0;
    double height = 0;
    bool isGlobal = false;

    PreviousArea() = default;
    // Display-relative: the area's origin is stored relative to the display's frame.
    PreviousArea(quint32 displayID, const GlobalRect& rect, const GlobalRect& frame);

    // The area on that display, clipped to its frame; nothing when less than a point of
    // it is left in either direction.
    std::optional<GlobalRect> rect(const DisplayInfo& on) const;

    // The display to take the area on: the stored one, else the one under the pointer,
    // else the first.
    std::optional<DisplayInfo> display(const QList<DisplayInfo>& among, GlobalPoint cursor) const;

    // Strict: every key but "relative" must be present with the right type, or the whole
    // value is rejected.
    static std::optional<PreviousArea> fromJson(const QJsonValue& json);
    QJsonObject toJson() const;

    friend bool operator==(const PreviousArea&, const PreviousArea&) = default;
};

size_t qHash(const PreviousArea& area, size_t seed = 0);

} // namespace tarnwick

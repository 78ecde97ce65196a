#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QList>

#include <xcb/xcb.h>

#include <optional>

namespace tarnwick {

class XcbConnection;

// A wheel click as XInput2 reports it.
struct WheelEvent {
    int button = 0;        // 4 up, 5 down, 6 left, 7 right
    int sourceDevice = 0;  // the XInput2 id of the (slave) device that made it

    // From an XInput2 button press or raw button press of a wheel button; nothing for any
    // other event.
    static std::optional<WheelEvent> from(const xcb_generic_event_t& event, uint8_t xinputOpcode);

    friend bool operator==(const WheelEvent&, const WheelEvent&) = default;
};

// Our own synthetic wheel scrolling, posted through XTest. XTest events come from the
// server's XTest devices, which is how they are told apart from the user's wheel.
class ScrollEvents {
public:
    explicit ScrollEvents(const XcbConnection& x) : m_x(x) { }

    // XTest is there.
    bool isAllowed() const;
    // Moves the pointer to the point, clicks the wheel (ScrollPosting::limited clicks, positive
    // ones down) and puts the pointer back. No clicks post nothing.
    void scroll(int clicks, GlobalPoint at) const;
    bool isOurs(const std::optional<WheelEvent>& event) const;

    // The XInput2 ids of the XTest pointers.
    QList<int> xtestDevices() const;

private:
    const XcbConnection& m_x;
    mutable std::optional<QList<int>> m_xtestDevices;
};

} // namespace tarnwick

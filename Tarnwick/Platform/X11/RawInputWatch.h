#pragma once

#include "Tarnwick/Platform/X11/ScrollEvents.h"

#include <xcb/xcb.h>

#include <functional>

namespace tarnwick {

class XcbConnection;

// Every key and wheel click of every device, whichever window gets it, from the XInput2
// raw events on the root (which also arrive while another client grabs the device).
// Nothing is taken away from the window that gets the event. Main thread.
class RawInputWatch {
public:
    using KeyHandler = std::function<void(xcb_keycode_t keycode, bool pressed)>;
    using WheelHandler = std::function<void(const WheelEvent& wheel)>;

    RawInputWatch(XcbConnection& x, KeyHandler onKey, WheelHandler onWheel);
    ~RawInputWatch();
    RawInputWatch(const RawInputWatch&) = delete;
    RawInputWatch& operator=(const RawInputWatch&) = delete;

    // False when the server has no XInput2: nothing will be seen.
    bool isWatching() const { return m_handler != 0; }

private:
    void take(const xcb_generic_event_t& event);

    XcbConnection& m_x;
    KeyHandler m_onKey;
    WheelHandler m_onWheel;
    int m_handler = 0;
};

} // namespace tarnwick

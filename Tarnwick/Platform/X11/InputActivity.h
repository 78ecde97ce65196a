#pragma once

#include <xcb/xcb.h>

#include <optional>

namespace tarnwick {

class XcbConnection;

// Whether a key went down more recently than the mouse last moved, from the XInput2 raw
// events of every device (seen from this object's creation on).
class InputActivity {
public:
    explicit InputActivity(XcbConnection& x);
    ~InputActivity();
    InputActivity(const InputActivity&) = delete;
    InputActivity& operator=(const InputActivity&) = delete;

    // Reads the events the server has sent so far first.
    bool typedSinceMouseMoved();

private:
    void take(const xcb_generic_event_t& event);

    XcbConnection& m_x;
    int m_handler = 0;
    std::optional<xcb_timestamp_t> m_lastKey;
    std::optional<xcb_timestamp_t> m_lastMotion;
};

} // namespace tarnwick

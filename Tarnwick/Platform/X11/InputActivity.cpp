/*
 * Keeps the server time of the latest raw key press and of the latest raw motion, and compares the
 * two on request. take() fills both from the connection's events, and typedSinceMouseMoved()
 * dispatches the waiting ones before it compares.
 */
#include "Tarnwick/Platform/X11/InputActivity.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <xcb/xinput.h>

namespace tarnwick {

InputActivity::InputActivity(XcbConnection& x)
    : m_x(x)
{
    m_handler = m_x.addEventHandler([this](const xcb_generic_event_t& event) { take(event); });
    m_x.selectRootInput(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_MOTION);
}

InputActivity::~InputActivity()
{
    m_x.removeEventHandler(m_handler);
}

void InputActivity::take(const xcb_generic_event_t& event)
{
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    // Other extensions send generic events too, and their event type numbers overlap, so the
    // opcode is tested before the type.
    if (generic.extension != m_x.majorOpcode(XcbExtension::xinput))
        return;
    // Raw events share their head (event type, device, time) with the key press.
    const auto& raw = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
    if (generic.event_type == XCB_INPUT_RAW_KEY_PRESS)
        m_lastKey = raw.time;
    else if (generic.event_type == XCB_INPUT_RAW_MOTION)
        m_lastMotion = raw.time;
}

bool InputActivity::typedSinceMouseMoved()
{
    m_x.dispatchEvents();
    if (!m_lastKey)
        return false;
    // A key press with no motion seen so far counts as typed.
    if (!m_lastMotion)
        return true;
    // Server time wraps after 49 days: compare the difference.
    return qint32(*m_lastKey - *m_lastMotion) > 0;
}

} // namespace tarnwick

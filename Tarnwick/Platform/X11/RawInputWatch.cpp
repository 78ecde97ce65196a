/*
 * Selects XInput2 raw key and button events on the root window and turns them into calls of two
 * handlers. The constructor registers take() with the connection, take() sorts wheel presses from
 * keys and drops the rest, and the destructor unregisters it. The connection is held by reference
 * and must outlive the watch.
 */
#include "Tarnwick/Platform/X11/RawInputWatch.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <xcb/xinput.h>

namespace tarnwick {

RawInputWatch::RawInputWatch(XcbConnection& x, KeyHandler onKey, WheelHandler onWheel)
    : m_x(x), m_onKey(std::move(onKey)), m_onWheel(std::move(onWheel))
{
    // m_handler stays 0 here, which isWatching() and the destructor read as nothing registered.
    if (!m_x.has(XcbExtension::xinput))
        return;
    m_x.selectRootInput(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE
                        | XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS);
    m_handler = m_x.addEventHandler([this](const xcb_generic_event_t& event) { take(event); });
}

RawInputWatch::~RawInputWatch()
{
    if (m_handler)
        m_x.removeEventHandler(m_handler);
}

void RawInputWatch::take(const xcb_generic_event_t& event)
{
    const uint8_t opcode = m_x.majorOpcode(XcbExtension::xinput);
    if (const auto wheel = WheelEvent::from(event, opcode)) {
        // Raw only: a press delivered to a window of ours would count twice.
        const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
        if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS && m_onWheel)
            m_onWheel(*wheel);
        return;
    }
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC)
        return;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    // Extensions share the generic event type and may use the same event_type numbers; only the
    // opcode tells them apart.
    if (generic.extension != opcode)
        return;
    if (generic.event_type != XCB_INPUT_RAW_KEY_PRESS && generic.event_type != XCB_INPUT_RAW_KEY_RELEASE)
        return;
    // Raw presses and releases have the same layout, so one type reads both.
    const auto& key = reinterpret_cast<const xcb_input_raw_key_press_event_t&>(event);
    if (m_onKey)
        m_onKey(xcb_keycode_t(key.detail), generic.event_type == XCB_INPUT_RAW_KEY_PRESS);
}

} // namespace tarnwick

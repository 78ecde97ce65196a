/*
 * Posts wheel clicks through XTest and recognises them when they come back as XInput2 events.
 * scroll() moves the real pointer to the target, clicks there, moves it back and flushes. On the
 * way in, WheelEvent::from() reduces an event to its button and source device, and isOurs() looks
 * that device up among the ids of the XTest pointers.
 */
#include "Tarnwick/Platform/X11/ScrollEvents.h"

#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/ScrollPosting.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

constexpr uint8_t wheelUp = 4;
constexpr uint8_t wheelDown = 5;

void fakeMotion(const XcbConnection& x, QPoint to)
{
    // Detail 0 makes the motion absolute; 1 would make it relative. The casts keep 16 bits, so the
    // point must already lie in that range.
    xcb_test_fake_input(x.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, x.root(), int16_t(to.x()), int16_t(to.y()), 0);
}

} // namespace

std::optional<WheelEvent> WheelEvent::from(const xcb_generic_event_t& event, uint8_t xinputOpcode)
{
    // The top bit only marks an event sent by another client: 0xa3 & 0x7f gives 0x23, the generic
    // event.
    if ((event.response_type & 0x7f) != XCB_GE_GENERIC)
        return std::nullopt;
    const auto& generic = reinterpret_cast<const xcb_ge_generic_event_t&>(event);
    // Each extension numbers its own event types, so event_type means nothing until the opcode
    // matches.
    if (generic.extension != xinputOpcode)
        return std::nullopt;
    WheelEvent wheel;
    if (generic.event_type == XCB_INPUT_BUTTON_PRESS) {
        const auto& press = reinterpret_cast<const xcb_input_button_press_event_t&>(event);
        wheel = {int(press.detail), press.sourceid};
    } else if (generic.event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
        const auto& press = reinterpret_cast<const xcb_input_raw_button_press_event_t&>(event);
        wheel = {int(press.detail), press.sourceid};
    } else {
        return std::nullopt;
    }
    if (wheel.button < 4 || wheel.button > 7)
        return std::nullopt;
    return wheel;
}

bool ScrollEvents::isAllowed() const
{
    return m_x.has(XcbExtension::xtest);
}

void ScrollEvents::scroll(int count, GlobalPoint at) const
{
    const int clicks = ScrollPosting::limited(count);
    // Without XTest the request would break the connection.
    if (clicks == 0 || !isAllowed())
        return;
    // Read before the first motion, which would overwrite it. When the position cannot be read,
    // the pointer stays at the target.
    const auto restore = pointerRootPosition(m_x);
    fakeMotion(m_x, ScreenLayout::rootPixel(ScreenLayout::current(m_x).toRoot(at)));
    const uint8_t button = clicks > 0 ? wheelDown : wheelUp;
    for (int i = 0; i < std::abs(clicks); ++i) {
        // One click is a press and its release: a count of 50 is limited to 20 pairs of button 5,
        // and -3 gives three pairs of button 4.
        xcb_test_fake_input(m_x.get(), XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
        xcb_test_fake_input(m_x.get(), XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0, 0);
    }
    if (restore)
        fakeMotion(m_x, *restore);
    m_x.flush();
}

bool ScrollEvents::isOurs(const std::optional<WheelEvent>& event) const
{
    return event && xtestDevices().contains(event->sourceDevice);
}

QList<int> ScrollEvents::xtestDevices() const
{
    // Only a successful query is kept; after a failed one the next call asks the server again.
    if (m_xtestDevices)
        return *m_xtestDevices;
    QList<int> devices;
    if (!m_x.has(XcbExtension::xinput))
        return devices;
    const auto reply = m_x.reply(xcb_input_xi_query_device_reply, xcb_input_xi_query_device(m_x.get(), XCB_INPUT_DEVICE_ALL));
    if (!reply)
        return devices;
    for (auto it = xcb_input_xi_query_device_infos_iterator(reply.get()); it.rem > 0; xcb_input_xi_device_info_next(&it)) {
        const QByteArray name(xcb_input_xi_device_info_name(it.data), xcb_input_xi_device_info_name_length(it.data));
        // The server names each master's XTest pointer "<master> XTEST pointer".
        if (it.data->type == XCB_INPUT_DEVICE_TYPE_SLAVE_POINTER && name.endsWith(" XTEST pointer"))
            devices.append(it.data->deviceid);
    }
    m_xtestDevices = devices;
    return devices;
}

} // namespace tarnwick

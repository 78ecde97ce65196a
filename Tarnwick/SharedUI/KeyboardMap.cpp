/*
 * Fetches the keysyms of one keycode with a blocking request to the X server, over a connection it
 * only borrows. Every failure, from a missing connection to an error reply, ends in the same empty
 * list.
 */
#include "Tarnwick/SharedUI/KeyboardMap.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QGuiApplication>

namespace tarnwick {

KeyboardMap KeyboardMap::application()
{
    const auto* app = qGuiApp;
    const auto* x11 = app ? app->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return KeyboardMap(x11 ? x11->connection() : nullptr);
}

std::vector<std::uint32_t> KeyboardMap::keysyms(quint32 keycode) const
{
    if (!m_connection || xcb_connection_has_error(m_connection))
        return {};
    const xcb_setup_t* setup = xcb_get_setup(m_connection);
    // A keycode outside the server's range is a protocol error, not an empty answer.
    if (keycode < setup->min_keycode || keycode > setup->max_keycode)
        return {};
    xcb_generic_error_t* error = nullptr;
    // A count of 1 limits the reply to this keycode, so its whole keysym list belongs to the one
    // key.
    const XcbReply<xcb_get_keyboard_mapping_reply_t> reply(xcb_get_keyboard_mapping_reply(
        m_connection, xcb_get_keyboard_mapping(m_connection, xcb_keycode_t(keycode), 1), &error));
    std::free(error);
    if (!reply)
        return {};
    // This points into the reply's own memory, so the keysyms are copied out while the reply is in
    // scope.
    const xcb_keysym_t* first = xcb_get_keyboard_mapping_keysyms(reply.get());
    return std::vector<std::uint32_t>(first, first + xcb_get_keyboard_mapping_keysyms_length(reply.get()));
}

} // namespace tarnwick

/*
 * Creates plain windows for the tests and reads or asks for window manager state, all with bare
 * xcb requests. Requests that change something end in sync, so their effect on the server is in
 * place when the function returns. The queries wait for a reply and turn a failed one into an
 * empty list or no value. Window manager state is read from properties of the root, while requests
 * to the manager go there as client messages.
 */
#include "X11TestWindows.h"

#include "ScreenPattern.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <cstring>

namespace tarnwick::testing {

namespace {

// The length counts items of the given format, not bytes: a string of 11 bytes has length 11 at
// format 8, a single pid has length 1 at format 32.
void setProperty(const XcbConnection& x, xcb_window_t window, xcb_atom_t property, xcb_atom_t type, uint8_t format,
                 uint32_t length, const void* data)
{
    xcb_change_property(x.get(), XCB_PROP_MODE_REPLACE, window, property, type, format, length, data);
}

} // namespace

xcb_window_t createWindow(const XcbConnection& x, const WindowSpec& spec)
{
    // The id is made on the client's side, so the requests below can name the window without
    // waiting for the server.
    const xcb_window_t window = xcb_generate_id(x.get());
    const uint32_t values[] = {spec.backgroundPixel};
    xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, window, x.root(), int16_t(spec.rect.x()), int16_t(spec.rect.y()),
                      uint16_t(spec.rect.width()), uint16_t(spec.rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      x.screen()->root_visual, XCB_CW_BACK_PIXEL, values);
    if (spec.wmClass) {
        // WM_CLASS is two strings, each with its terminating zero. A class of "Term" gives
        // "probe", 0, "Term", 0, which is 6 + 5 = 11 bytes.
        const QByteArray value = QByteArray("probe") + '\0' + *spec.wmClass + '\0';
        setProperty(x, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, uint32_t(value.size()), value.constData());
    }
    if (spec.title) {
        const QByteArray value = spec.title->toUtf8();
        setProperty(x, window, x.atom("_NET_WM_NAME"), x.atom("UTF8_STRING"), 8, uint32_t(value.size()), value.constData());
    }
    if (spec.pid) {
        const quint32 value = quint32(*spec.pid);
        setProperty(x, window, x.atom("_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &value);
    }
    if (spec.type) {
        const xcb_atom_t value = x.atom(spec.type->constData());
        setProperty(x, window, x.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 32, 1, &value);
    }
    // Keep the place asked for: window managers honour a user-specified position.
    const quint32 hints[18] = {1 | 2 /* USPosition | USSize */, quint32(spec.rect.x()), quint32(spec.rect.y()),
                               quint32(spec.rect.width()), quint32(spec.rect.height())};
    // The first item holds the flags, 1 | 2 = 3, followed by position and size. The other 13 of
    // the 18 items stay zero.
    setProperty(x, window, XCB_ATOM_WM_NORMAL_HINTS, XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // Mapping comes last because a window manager reads the properties when it is asked to map the
    // window.
    if (spec.map)
        xcb_map_window(x.get(), window);
    sync(x);
    return window;
}

QList<quint32> clientStacking(const XcbConnection& x)
{
    // The limit is in units of 32 bits, so up to 4096 windows are read.
    const auto reply = x.reply(xcb_get_property_reply, xcb_get_property(x.get(), 0, x.root(),
                                                                        x.atom("_NET_CLIENT_LIST_STACKING"),
                                                                        XCB_ATOM_WINDOW, 0, 4096));
    // A property that is not set comes back with format 0, which gives an empty list.
    if (!reply || reply->format != 32)
        return {};
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: 12 bytes are 3 windows.
    return QList<quint32>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

std::optional<QRect> topLevelRect(const XcbConnection& x, xcb_window_t window)
{
    // Climbs until the parent is the root. A client inside a frame takes one step up to the frame;
    // a window directly below the root is its own answer.
    for (;;) {
        const auto tree = x.reply(xcb_query_tree_reply, xcb_query_tree(x.get(), window));
        if (!tree)
            return std::nullopt;
        if (tree->parent == tree->root)
            break;
        window = tree->parent;
    }
    const auto geometry = x.reply(xcb_get_geometry_reply, xcb_get_geometry(x.get(), window));
    if (!geometry)
        return std::nullopt;
    // X gives the position of the border's outer corner but the size without the border, so a
    // width of 100 with a border of 2 makes 104.
    const int border = geometry->border_width;
    return QRect(geometry->x, geometry->y, geometry->width + 2 * border, geometry->height + 2 * border);
}

// A client message of format 32 has room for five values, so data may hold no more than that;
// those not given are sent as zero.
void sendToWindowManager(const XcbConnection& x, xcb_window_t window, const char* type, std::initializer_list<quint32> data)
{
    xcb_client_message_event_t message;
    std::memset(&message, 0, sizeof message);
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = x.atom(type);
    int i = 0;
    for (const quint32 value : data)
        message.data.data32[i++] = value;
    // The window manager is the client that selects substructure redirection on the root, so an
    // event sent there with these masks reaches it.
    xcb_send_event(x.get(), 0, x.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    sync(x);
}

std::optional<quint32> activeWindow(const XcbConnection& x)
{
    const auto reply = x.reply(xcb_get_property_reply, xcb_get_property(x.get(), 0, x.root(),
                                                                        x.atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW,
                                                                        0, 1));
    // One window is exactly 4 bytes; anything else means the property is not set. A stored 0,
    // meaning no active window, is returned as 0 and not as none.
    if (!reply || xcb_get_property_value_length(reply.get()) != 4)
        return std::nullopt;
    return *static_cast<const quint32*>(xcb_get_property_value(reply.get()));
}

} // namespace tarnwick::testing

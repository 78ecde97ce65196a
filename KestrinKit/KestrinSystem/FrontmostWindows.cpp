/*
 * Asks the X server which process owns the active window, then gathers the frames of that
 * process's windows from front to back. frames() does the talking: it reads the root window's
 * properties, sends a batch of requests for each listed window, and turns the replies into Client
 * values. ofProcess() then filters those values without touching the server. An empty list means
 * that no window qualified, while nullopt means that the question could not be answered.
 */
#include "KestrinKit/KestrinSystem/FrontmostWindows.h"

#include "KestrinKit/KestrinSystem/WindowTypes.h"
#include "KestrinKit/KestrinSystem/X11Session.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

namespace kestrin {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

using PropertyReply = Reply<xcb_get_property_reply_t>;

// Only sends the request; cardinals() collects the reply. The length counts 32-bit units, so at
// most 4096 values come back and a longer list is cut there.
xcb_get_property_cookie_t property(xcb_connection_t* x, xcb_window_t window, const char* name)
{
    return xcb_get_property(x, 0, window, X11Session::atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 4096);
}

// A failed request, a missing property and one not made of 32-bit items all give an empty list, so
// callers test only for emptiness. The value length is in bytes: 12 bytes make 3 values.
QList<quint32> cardinals(xcb_connection_t* x, xcb_get_property_cookie_t cookie)
{
    const PropertyReply reply(xcb_get_property_reply(x, cookie, nullptr), &std::free);
    if (!reply || reply->type == XCB_ATOM_NONE || reply->format != 32)
        return {};
    const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    return QList<quint32>(data, data + xcb_get_property_value_length(reply.get()) / 4);
}

// The cookies of one window's requests, each to be redeemed once by collect(). request() fills
// them by position, so the order of the fields must match the order there.
struct Requests {
    xcb_get_window_attributes_cookie_t attributes;
    xcb_get_geometry_cookie_t geometry;
    xcb_translate_coordinates_cookie_t position;
    xcb_get_property_cookie_t pid, type, state, opacity, extents;
};

Requests request(xcb_connection_t* x, xcb_window_t root, xcb_window_t window)
{
    return {xcb_get_window_attributes(x, window),
            xcb_get_geometry(x, window),
            xcb_translate_coordinates(x, window, root, 0, 0),
            property(x, window, "_NET_WM_PID"),
            property(x, window, "_NET_WM_WINDOW_TYPE"),
            property(x, window, "_NET_WM_STATE"),
            property(x, window, "_NET_WM_WINDOW_OPACITY"),
            property(x, window, "_NET_FRAME_EXTENTS")};
}

// Atoms that WindowTypes::layers() does not list are dropped; the rest keep the order they have in
// the property.
QList<QByteArray> typeNames(const QList<quint32>& atoms)
{
    QList<QByteArray> names;
    for (const quint32 atom : atoms) {
        for (const auto& [typeName, layer] : WindowTypes::layers()) {
            if (X11Session::atom(typeName) == atom)
                names.append(QByteArray(typeName));
        }
    }
    return names;
}

// Every reply is taken, even of a window that is gone: one left unread would stay queued.
FrontmostWindows::Client collect(xcb_connection_t* x, const Requests& r)
{
    FrontmostWindows::Client client;
    const Reply<xcb_get_window_attributes_reply_t> attributes(xcb_get_window_attributes_reply(x, r.attributes, nullptr),
                                                              &std::free);
    const Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(x, r.geometry, nullptr), &std::free);
    const Reply<xcb_translate_coordinates_reply_t> position(xcb_translate_coordinates_reply(x, r.position, nullptr),
                                                            &std::free);
    if (const auto pid = cardinals(x, r.pid); !pid.isEmpty())
        client.pid = qint32(pid.first());
    client.types = typeNames(cardinals(x, r.type));
    const bool hidden = cardinals(x, r.state).contains(X11Session::atom("_NET_WM_STATE_HIDDEN"));
    // The full 32-bit range maps to 0 ... 1: 0xffffffff gives 1.0 and 0x7fffffff about 0.5. A
    // missing property leaves the value unset, which ofProcess() does not take for transparent.
    if (const auto opacity = cardinals(x, r.opacity); !opacity.isEmpty())
        client.opacity = opacity.first() / double(0xffffffffu);
    const auto extents = cardinals(x, r.extents);
    client.onScreen = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !hidden;
    if (geometry && position) {
        // Root coordinates are 16-bit: larger extents are nonsense.
        const auto edge = [&](int i) { return extents.size() >= 4 ? int(std::min<quint32>(extents[i], 0xffff)) : 0; };
        // The extents come as left, right, top, bottom, hence the indices 0, 2, 1, 3. A window of
        // 800x600 at (100, 120) with extents 2, 2, 24, 4 gets a frame of 804x628 at (98, 96).
        client.frame = QRect(position->dst_x, position->dst_y, geometry->width, geometry->height)
                           .adjusted(-edge(0), -edge(2), edge(1), edge(3));
    }
    return client;
}

} // namespace

std::optional<QList<QRect>> FrontmostWindows::frames()
{
    xcb_connection_t* x = X11Session::connection();
    if (!x)
        return std::nullopt;
    const xcb_window_t root = X11Session::root();
    // Both requests go out before the first reply is read, so the two cost one wait.
    const auto activeCookie = property(x, root, "_NET_ACTIVE_WINDOW");
    const auto stackingCookie = property(x, root, "_NET_CLIENT_LIST_STACKING");
    const QList<quint32> active = cardinals(x, activeCookie);
    QList<quint32> stacking = cardinals(x, stackingCookie);
    if (active.isEmpty() || active.first() == XCB_WINDOW_NONE || stacking.isEmpty())
        return std::nullopt;
    // This request can only follow the first replies, as it needs the active window's id. Without
    // a process id there is nothing to match the other windows against.
    const auto pid = cardinals(x, property(x, active.first(), "_NET_WM_PID"));
    if (pid.isEmpty())
        return std::nullopt;
    // The list runs bottom to top. Every request first, then every reply: one round trip.
    std::reverse(stacking.begin(), stacking.end());
    std::vector<Requests> requests;
    requests.reserve(size_t(stacking.size()));
    for (const quint32 window : stacking)
        requests.push_back(request(x, root, window));
    QList<Client> clients;
    clients.reserve(stacking.size());
    for (const Requests& r : requests)
        clients.append(collect(x, r));
    return ofProcess(clients, qint32(pid.first()));
}

QList<QRect> FrontmostWindows::ofProcess(const QList<Client>& frontToBack, qint32 pid)
{
    QList<QRect> frames;
    for (const Client& client : frontToBack) {
        // An unset pid compares unequal to any number, so windows that do not tell their process
        // are skipped. A window whose geometry could not be read has no frame and is skipped as
        // well.
        if (client.pid != pid || !client.onScreen || !client.frame || WindowTypes::layer(client.types) != 0)
            continue;
        if (client.opacity && *client.opacity <= 0)
            continue;
        frames.append(*client.frame);
    }
    return frames;
}

} // namespace kestrin

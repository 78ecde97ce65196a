/*
 * Talks to the X server over Qt's own xcb connection: looks up the root window and atoms, asks
 * about compositing, and reads and writes window properties. The calls start from connection(),
 * whose null result off X11 makes them give up early. Names go through atom(), which caches per
 * connection. The state calls split by mapping: an unmapped window's _NET_WM_STATE is edited
 * directly, a mapped one's through a message to the root window.
 */
#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QGuiApplication>
#include <QHash>

#include <xcb/composite.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace kestrin {

namespace {

// Owns an xcb reply, which xcb allocates with malloc; a null reply is held as it is and tests
// false.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* raw)
{
    return Reply<T>(raw, &std::free);
}

int screenNumber()
{
    int screen = 0;
    char* host = nullptr;
    int display = 0;
    // A null name makes xcb read DISPLAY, so ":0.1" gives screen 1. The host is allocated on
    // success alone, hence no free before the early return.
    if (xcb_parse_display(nullptr, &host, &display, &screen) == 0)
        return 0;
    std::free(host);
    return screen;
}

} // namespace

xcb_connection_t* X11Session::connection()
{
    auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

xcb_window_t X11Session::root()
{
    xcb_connection_t* x = connection();
    if (!x)
        return XCB_WINDOW_NONE;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(x));
    // rem counts the current screen too, so the walk stops on the last one: number 5 with two
    // screens moves once and yields the second.
    for (int skip = screenNumber(); skip > 0 && screens.rem > 1; --skip)
        xcb_screen_next(&screens);
    return screens.data->root;
}

bool X11Session::isTopLevel(xcb_window_t window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return false;
    const auto tree = reply(xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr));
    return tree && tree->parent == tree->root;
}

xcb_atom_t X11Session::atom(const char* name)
{
    xcb_connection_t* x = connection();
    if (!x)
        return XCB_ATOM_NONE;
    static QHash<QByteArray, xcb_atom_t> interned;
    static xcb_connection_t* internedOn = nullptr;
    // Atom numbers belong to one server, so a new connection empties the cache.
    if (internedOn != x) {
        interned.clear();
        internedOn = x;
    }
    const QByteArray key(name);
    if (const auto found = interned.constFind(key); found != interned.constEnd())
        return *found;
    const auto answer = reply(xcb_intern_atom_reply(x, xcb_intern_atom(x, 0, uint16_t(key.size()), name), nullptr));
    const xcb_atom_t atom = answer ? answer->atom : xcb_atom_t(XCB_ATOM_NONE);
    // A failed request is not cached, so the next call asks again.
    if (atom != XCB_ATOM_NONE)
        interned.insert(key, atom);
    return atom;
}

bool X11Session::hasComposite()
{
    xcb_connection_t* x = connection();
    if (!x)
        return false;
    // This reply belongs to xcb's own cache and must not be freed, so it stays out of reply().
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(x, &xcb_composite_id);
    if (!extension || !extension->present)
        return false;
    static xcb_connection_t* askedOn = nullptr;
    static bool answered = false;
    if (askedOn != x) {
        // Set before the answer comes, so a failed version query also counts as asked and stays
        // false for this connection.
        askedOn = x;
        answered = reply(xcb_composite_query_version_reply(
                             x, xcb_composite_query_version(x, XCB_COMPOSITE_MAJOR_VERSION, XCB_COMPOSITE_MINOR_VERSION),
                             nullptr))
                   != nullptr;
    }
    return answered;
}

bool X11Session::compositorRunning()
{
    xcb_connection_t* x = connection();
    if (!x)
        return false;
    const auto owner = reply(xcb_get_selection_owner_reply(x, xcb_get_selection_owner(x, compositorSelection()), nullptr));
    return owner && owner->owner != XCB_WINDOW_NONE;
}

xcb_atom_t X11Session::compositorSelection()
{
    const QByteArray selection = "_NET_WM_CM_S" + QByteArray::number(screenNumber());
    return atom(selection.constData());
}

void X11Session::setCardinal(xcb_window_t window, const char* property, uint32_t value)
{
    if (xcb_connection_t* x = connection()) {
        xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_CARDINAL, 32, 1, &value);
        xcb_flush(x);
    }
}

void X11Session::removeProperty(xcb_window_t window, const char* property)
{
    if (xcb_connection_t* x = connection()) {
        xcb_delete_property(x, window, atom(property));
        xcb_flush(x);
    }
}

void X11Session::addStatesBeforeMapping(xcb_window_t window, const QList<QByteArray>& states)
{
    // The property is replaced as a whole, so the present states are read first and duplicates
    // left out.
    QList<xcb_atom_t> atoms = netWmStates(window);
    for (const QByteArray& state : states) {
        const xcb_atom_t added = atom(state.constData());
        if (added != XCB_ATOM_NONE && !atoms.contains(added))
            atoms.append(added);
    }
    setNetWmStates(window, atoms);
}

void X11Session::removeStateWhileUnmapped(xcb_window_t window, const char* state)
{
    QList<xcb_atom_t> atoms = netWmStates(window);
    if (atoms.removeAll(atom(state)) > 0)
        setNetWmStates(window, atoms);
}

void X11Session::setStateOfMapped(xcb_window_t window, const char* state, bool on)
{
    constexpr uint32_t fromApplication = 1;
    // Action (1 adds, 0 removes), the state, no second state, the source, and an unused slot.
    sendToRoot(window, "_NET_WM_STATE", {on ? 1u : 0u, atom(state), 0, fromApplication, 0});
}

QList<xcb_atom_t> X11Session::netWmStates(xcb_window_t window)
{
    xcb_connection_t* x = connection();
    if (!x)
        return {};
    const auto current = reply(
        xcb_get_property_reply(x, xcb_get_property(x, 0, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 0, 1024), nullptr));
    // An unset property comes back with type none and format 0, and reads as no states.
    if (!current || current->format != 32 || current->type != XCB_ATOM_ATOM)
        return {};
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
    // The length is in bytes: 12 bytes make 3 atoms. The list copies them before the reply is
    // freed.
    return QList<xcb_atom_t>(values, values + xcb_get_property_value_length(current.get()) / 4);
}

void X11Session::setNetWmStates(xcb_window_t window, const QList<xcb_atom_t>& atoms)
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    xcb_change_property(x, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_STATE"), XCB_ATOM_ATOM, 32,
                        uint32_t(atoms.size()), atoms.constData());
    xcb_flush(x);
}

void X11Session::sendToRoot(xcb_window_t window, const char* type, const uint32_t (&data)[5])
{
    xcb_connection_t* x = connection();
    if (!x)
        return;
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = atom(type);
    std::copy(std::begin(data), std::end(data), message.data.data32);
    // Window managers select these masks on the root window, which is how the message reaches
    // them.
    xcb_send_event(x, 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    xcb_flush(x);
}

} // namespace kestrin

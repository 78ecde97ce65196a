#pragma once

#include <QByteArray>
#include <QList>

#include <xcb/xcb.h>

#include <cstdint>

namespace kestrin {

// The X server the application's GUI is connected to, for the few window-manager hints Qt
// has no interface for. Every call is a no-op (or answers none) when the application does
// not run on X11. Main thread only.
class X11Session {
public:
    X11Session() = delete;

    static xcb_connection_t* connection();
    static xcb_window_t root();
    // Interned once per name and connection.
    static xcb_atom_t atom(const char* name);

    // Whether the server has Composite, its version asked once per connection as the
    // extension requires before its first request.
    static bool hasComposite();

    // Whether a compositing manager owns _NET_WM_CM_S<screen>: only then may windows be
    // translucent and fade.
    static bool compositorRunning();
    // The selection a compositing manager owns on the application's screen.
    static xcb_atom_t compositorSelection();

    // Whether the window is a child of the root window: false for one that another client
    // took into a window of its own (a tray icon), or that a window manager framed.
    static bool isTopLevel(xcb_window_t window);

    static void setCardinal(xcb_window_t window, const char* property, uint32_t value);
    static void removeProperty(xcb_window_t window, const char* property);
    // Adds the states to the _NET_WM_STATE of a window that is not mapped yet, keeping those
    // it has (a window manager reads the property when it maps the window).
    static void addStatesBeforeMapping(xcb_window_t window, const QList<QByteArray>& states);
    // Takes the state off the _NET_WM_STATE of a window that is not mapped (any more).
    static void removeStateWhileUnmapped(xcb_window_t window, const char* state);
    // Asks the window manager to set or clear a state of a mapped window.
    static void setStateOfMapped(xcb_window_t window, const char* state, bool on);
    // A 32-bit client message to the root window, as pagers and tasks bars send them.
    static void sendToRoot(xcb_window_t window, const char* type, const uint32_t (&data)[5]);

private:
    static QList<xcb_atom_t> netWmStates(xcb_window_t window);
    static void setNetWmStates(xcb_window_t window, const QList<xcb_atom_t>& atoms);
};

} // namespace kestrin

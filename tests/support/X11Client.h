#pragma once

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QRegion>
#include <QRgb>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>

namespace brackwen::testing {

// A connection of the test's own to an X server, as another application would have one:
// it makes plain windows, reads back what other clients' windows carry and sees the
// events its windows get.
class X11Client {
public:
    // The display named, or DISPLAY when none is.
    explicit X11Client(const QByteArray& display = {});
    ~X11Client();
    X11Client(const X11Client&) = delete;
    X11Client& operator=(const X11Client&) = delete;

    bool isValid() const { return m_connection != nullptr; }
    xcb_connection_t* get() const { return m_connection; }
    xcb_window_t root() const { return m_root; }
    void flush() const;

    // Interned once per name: tests and benchmarks poll with it.
    xcb_atom_t atom(const char* name) const;
    QByteArray atomName(xcb_atom_t atom) const;

    // A mapped window of a solid colour that reports presses, keys and focus changes.
    xcb_window_t createWindow(const QRect& rect, uint32_t backgroundPixel) const;
    void destroyWindow(xcb_window_t window) const;

    QList<xcb_window_t> clientList() const;
    // The window manager's first client once it is viewable; XCB_WINDOW_NONE until then.
    xcb_window_t firstViewableClient() const;
    // The same, waited for up to the given time (a program just started); XCB_WINDOW_NONE
    // when none came up.
    xcb_window_t waitForFirstViewableClient(int milliseconds) const;
    // _NET_CLIENT_LIST_STACKING, bottom to top.
    QList<xcb_window_t> stacking() const;
    xcb_window_t selectionOwner(const char* selection) const;

    // An ATOM list property as names.
    QList<QByteArray> atoms(xcb_window_t window, const char* property) const;
    std::optional<uint32_t> cardinal(xcb_window_t window, const char* property) const;
    // The input field of WM_HINTS, when the hints carry one.
    std::optional<bool> acceptsInputHint(xcb_window_t window) const;
    // The window's shape of the kind (XCB_SHAPE_SK_BOUNDING or XCB_SHAPE_SK_INPUT), in its
    // own coordinates.
    QList<QRect> shape(xcb_window_t window, uint8_t kind) const;
    QRegion shapeRegion(xcb_window_t window, uint8_t kind) const;
    uint8_t depth(xcb_window_t window) const;
    bool isViewable(xcb_window_t window) const;
    // The window's position on the root.
    std::optional<QPoint> rootPosition(xcb_window_t window) const;
    // Its position on the root and its size, without the window manager's frame.
    std::optional<QRect> rootGeometry(xcb_window_t window) const;

    // What the screen shows at a root pixel.
    QRgb pixel(const QPoint& at) const;
    // What the screen shows in a root rectangle (RGB32); null when it cannot be read.
    QImage image(const QRect& rect) const;
    xcb_window_t inputFocus() const;
    void focus(xcb_window_t window) const;

    // Waits for an event of this kind (an XCB_* response type) on the window.
    bool waitForEvent(uint8_t responseType, xcb_window_t window, int milliseconds) const;
    // Drops the events read so far.
    void drainEvents() const;

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = XCB_WINDOW_NONE;
    mutable QHash<QByteArray, xcb_atom_t> m_atoms;
};

} // namespace brackwen::testing

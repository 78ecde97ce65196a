#pragma once

#include <QAbstractNativeEventFilter>
#include <QObject>

#include <xcb/xcb.h>

#include <cstdint>

namespace kestrin {

// Whether a compositing manager runs on the application's X screen (an owner of
// _NET_WM_CM_S<screen>), kept current from XFixes' notes of that selection's new owners, so
// that windows can follow a compositor that starts or stops while they are up. One per
// application, made on first use; off X11 no compositor ever runs. Main thread only.
class CompositorWatch : public QObject, public QAbstractNativeEventFilter {
    Q_OBJECT
public:
    static CompositorWatch& instance();

    bool isRunning() const { return m_running; }
    // Asks the server again, for a moment that cannot wait for the note (a window about to
    // show); runningChanged is emitted when the answer differs.
    bool refresh();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

signals:
    void runningChanged(bool running);

private:
    CompositorWatch();

    bool m_running = false;
    xcb_atom_t m_selection = XCB_ATOM_NONE;
    uint8_t m_selectionNotify = 0;  // the response type of XFixes' note; 0 without XFixes
};

} // namespace kestrin

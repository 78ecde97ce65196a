/*
 * Follows the ownership of the compositor's X selection and turns its changes into a signal. The
 * constructor subscribes to the selection through XFixes and installs the object as a native event
 * filter; a matching event leads to refresh(), which asks the server again and emits when the
 * answer differs from the stored one. Without an X connection the stored answer stays false until
 * refresh() is called.
 */
#include "KestrinKit/KestrinSystem/CompositorWatch.h"

#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QCoreApplication>
#include <QPointer>

#include <xcb/xfixes.h>

#include <cstdlib>

namespace kestrin {

CompositorWatch& CompositorWatch::instance()
{
    // The pointer clears itself when the application deletes its child, so a later application
    // object gets a new watch instead of a dangling one.
    static QPointer<CompositorWatch> watch;
    if (!watch)
        watch = new CompositorWatch;  // owned by the application
    return *watch;
}

CompositorWatch::CompositorWatch()
    : QObject(QCoreApplication::instance())
{
    xcb_connection_t* x = X11Session::connection();
    if (!x)
        return;
    const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(x, &xcb_xfixes_id);
    if (xfixes && xfixes->present) {
        // The server answers XFixes requests only after the client said which version it speaks.
        std::free(xcb_xfixes_query_version_reply(
            x, xcb_xfixes_query_version(x, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION), nullptr));
        m_selection = X11Session::compositorSelection();
        xcb_xfixes_select_selection_input(x, X11Session::root(), m_selection,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_WINDOW_DESTROY
                                              | XCB_XFIXES_SELECTION_EVENT_MASK_SELECTION_CLIENT_CLOSE);
        // Nothing here waits for a reply, so the request could otherwise linger in the client's
        // buffer.
        xcb_flush(x);
        // The server assigns extension event numbers at run time, hence the base.
        m_selectionNotify = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    // Asked after subscribing: a change in between still arrives as an event.
    m_running = X11Session::compositorRunning();
}

bool CompositorWatch::refresh()
{
    const bool running = X11Session::compositorRunning();
    if (running != m_running) {
        // Stored before the signal, so a slot that calls refresh() does not set it off again.
        m_running = running;
        emit runningChanged(running);
    }
    return running;
}

bool CompositorWatch::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (m_selectionNotify == 0 || eventType != "xcb_generic_event_t")
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit only marks events sent by another client.
    if ((event->response_type & 0x7F) != m_selectionNotify)
        return false;
    // Qt watches other selections (the clipboard's) the same way; the event goes on to it.
    if (reinterpret_cast<const xcb_xfixes_selection_notify_event_t*>(event)->selection == m_selection)
        refresh();
    return false;
}

} // namespace kestrin

/*
 * Walks from a widget's X window up to the root and empties the input shape of each ancestor on
 * the way. The constructor installs an application-wide native event filter only where the shape
 * extension is present. From then on a reparenting of the window rebuilds the list of ancestors,
 * and a shape notice for a listed one clears it again. release() puts the default shapes back,
 * whereas the destructor only removes the filter.
 */
#include "KestrinKit/KestrinSystem/FramePassThrough.h"

#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QCoreApplication>
#include <QWidget>

#include <xcb/shape.h>

#include <cstdlib>
#include <memory>

namespace kestrin {

namespace {

// Setting a list of zero rectangles leaves an empty region, which no click can hit. That differs
// from setting no mask, as release() does, which brings the default shape back.
void clearInputShape(xcb_connection_t* x, xcb_window_t window)
{
    xcb_shape_rectangles(x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED, window, 0, 0, 0, nullptr);
}

// Waits for the server's answer. A failed query gives XCB_WINDOW_NONE, which ends the walk in
// followFrames().
xcb_window_t parentOf(xcb_connection_t* x, xcb_window_t window)
{
    const std::unique_ptr<xcb_query_tree_reply_t, decltype(&std::free)> tree(
        xcb_query_tree_reply(x, xcb_query_tree(x, window), nullptr), &std::free);
    return tree ? tree->parent : xcb_window_t(XCB_WINDOW_NONE);
}

} // namespace

FramePassThrough::FramePassThrough(QWidget& window) : m_window(&window)
{
    xcb_connection_t* x = X11Session::connection();
    if (!x)
        return;
    const xcb_query_extension_reply_t* shape = xcb_get_extension_data(x, &xcb_shape_id);
    if (!shape || !shape->present)
        return;
    // The server assigns extension event numbers at run time, so the notice's offset is added to
    // the reported base.
    m_shapeEvent = shape->first_event + XCB_SHAPE_NOTIFY;
    QCoreApplication::instance()->installNativeEventFilter(this);
    if (this->window() != XCB_WINDOW_NONE)
        followFrames();
}

void FramePassThrough::release()
{
    xcb_connection_t* x = X11Session::connection();
    if (!x)
        return;
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
    // No mask: the default input shape, the whole frame.
    for (const xcb_window_t frame : std::as_const(m_frames)) {
        xcb_shape_select_input(x, frame, 0);
        xcb_shape_mask(x, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, frame, 0, 0, XCB_PIXMAP_NONE);
    }
    m_frames.clear();
    xcb_flush(x);
}

FramePassThrough::~FramePassThrough()
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->removeNativeEventFilter(this);
}

xcb_window_t FramePassThrough::window() const
{
    // winId() would create a native window where none exists yet, so the created state is tested
    // first. The QPointer covers a widget already destroyed.
    return m_window && m_window->testAttribute(Qt::WA_WState_Created) ? xcb_window_t(m_window->winId())
                                                                        : xcb_window_t(XCB_WINDOW_NONE);
}

void FramePassThrough::followFrames()
{
    xcb_connection_t* x = X11Session::connection();
    const xcb_window_t root = X11Session::root();
    m_frames.clear();
    for (xcb_window_t parent = parentOf(x, window()); parent != XCB_WINDOW_NONE && parent != root;
         parent = parentOf(x, parent)) {
        m_frames.append(parent);
        // Notices are selected before the shape is cleared, so a change made right after the
        // clearing is still reported.
        xcb_shape_select_input(x, parent, 1);
        clearInputShape(x, parent);
    }
    xcb_flush(x);
}

bool FramePassThrough::nativeEventFilter(const QByteArray& eventType, void* message, qintptr*)
{
    if (eventType != "xcb_generic_event_t" || window() == XCB_WINDOW_NONE)
        return false;
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit marks events sent by another client: 0x95 & 0x7f gives 21, XCB_REPARENT_NOTIFY.
    const uint8_t type = event->response_type & 0x7f;
    if (type == XCB_REPARENT_NOTIFY) {
        if (reinterpret_cast<const xcb_reparent_notify_event_t*>(event)->window == window())
            followFrames();
    } else if (m_shapeEvent != 0 && type == m_shapeEvent) {
        const auto* change = reinterpret_cast<const xcb_shape_notify_event_t*>(event);
        // Our own clearing is reported too, but with empty extents. Without this test each
        // clearing would be answered by another.
        const bool catchesInput = change->shape_kind == XCB_SHAPE_SK_INPUT && change->extents_width > 0
                               && change->extents_height > 0;
        if (catchesInput && m_frames.contains(change->affected_window)) {
            clearInputShape(X11Session::connection(), change->affected_window);
            xcb_flush(X11Session::connection());
        }
    }
    return false;
}

} // namespace kestrin

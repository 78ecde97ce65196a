/*
 * Talks to an X server through xcb, mostly by sending one request and blocking for its reply.
 * Errors are not passed on: a missing reply turns into an empty list, nullopt, zero or
 * XCB_WINDOW_NONE, so callers see a vanished window as an absent value. Requests without a reply
 * are flushed so that they reach the server at once. The methods use the connection unchecked, so
 * isValid() has to hold before they are called.
 */
#include "tests/support/X11Client.h"

#include "tests/support/Polling.h"

#include <QDeadlineTimer>
#include <QThread>

#include <xcb/shape.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace brackwen::testing {

namespace {

// xcb allocates replies and events with malloc, so they must go back through free. A null reply
// gives an empty pointer, which the callers test.
template <typename T>
std::unique_ptr<T, decltype(&std::free)> owned(T* raw)
{
    return {raw, &std::free};
}

} // namespace

X11Client::X11Client(const QByteArray& display)
{
    // xcb_connect returns an object even when it fails, and that object still has to be
    // disconnected. m_connection then stays null, which is what isValid() reports.
    xcb_connection_t* connection = xcb_connect(display.isEmpty() ? nullptr : display.constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    m_connection = connection;
    // This is the root of the first screen, whatever screen number the display name ends in.
    m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
}

X11Client::~X11Client()
{
    if (m_connection)
        xcb_disconnect(m_connection);
}

void X11Client::flush() const
{
    xcb_flush(m_connection);
}

// The server creates a name it does not know yet, so XCB_ATOM_NONE here means that the request
// failed. That result is not cached, and the next call asks again.
xcb_atom_t X11Client::atom(const char* name) const
{
    const QByteArray key(name);
    if (const auto found = m_atoms.constFind(key); found != m_atoms.constEnd())
        return *found;
    const auto reply = owned(xcb_intern_atom_reply(
        m_connection, xcb_intern_atom(m_connection, 0, uint16_t(key.size()), name), nullptr));
    const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    if (atom != XCB_ATOM_NONE)
        m_atoms.insert(key, atom);
    return atom;
}

QByteArray X11Client::atomName(xcb_atom_t atom) const
{
    const auto reply = owned(xcb_get_atom_name_reply(m_connection, xcb_get_atom_name(m_connection, atom), nullptr));
    if (!reply)
        return {};
    // The name in the reply has no terminating zero, so its length must be passed.
    return QByteArray(xcb_get_atom_name_name(reply.get()), xcb_get_atom_name_name_length(reply.get()));
}

xcb_window_t X11Client::createWindow(const QRect& rect, uint32_t backgroundPixel) const
{
    const xcb_window_t window = xcb_generate_id(m_connection);
    // The values must stand in the order of their mask bits: the background pixel comes before the
    // event mask.
    const uint32_t values[] = {backgroundPixel, XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_KEY_PRESS
                                                    | XCB_EVENT_MASK_FOCUS_CHANGE | XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, values);
    // Where it asked to be: the window manager places windows without a position hint itself.
    uint32_t hints[18] = {};
    // The first word holds the flags and the next four the position and size. The remaining words
    // stay zero, and no flag claims them.
    hints[0] = 1 | 2 | 4 | 8;  // USPosition, USSize, PPosition, PSize
    hints[1] = uint32_t(rect.x());
    hints[2] = uint32_t(rect.y());
    hints[3] = uint32_t(rect.width());
    hints[4] = uint32_t(rect.height());
    xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    // Mapped only after the hints are set, so that the window manager finds them when it handles
    // the map request.
    xcb_map_window(m_connection, window);
    flush();
    return window;
}

void X11Client::destroyWindow(xcb_window_t window) const
{
    xcb_destroy_window(m_connection, window);
    flush();
}

namespace {

// Reads a window list from the root, up to 4096 entries. A property that is not set comes back
// with format 0 and gives an empty list.
QList<xcb_window_t> windowList(const X11Client& x, const char* property)
{
    const auto reply = owned(xcb_get_property_reply(
        x.get(), xcb_get_property(x.get(), 0, x.root(), x.atom(property), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (!reply || reply->format != 32)
        return {};
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    // The value length is in bytes: 12 bytes are 3 windows.
    return QList<xcb_window_t>(windows, windows + xcb_get_property_value_length(reply.get()) / 4);
}

} // namespace

QList<xcb_window_t> X11Client::clientList() const
{
    return windowList(*this, "_NET_CLIENT_LIST");
}

QList<xcb_window_t> X11Client::stacking() const
{
    return windowList(*this, "_NET_CLIENT_LIST_STACKING");
}

xcb_window_t X11Client::selectionOwner(const char* selection) const
{
    const auto reply = owned(
        xcb_get_selection_owner_reply(m_connection, xcb_get_selection_owner(m_connection, atom(selection)), nullptr));
    // XCB_WINDOW_NONE stands both for a selection nobody owns and for a failed request.
    return reply ? reply->owner : xcb_window_t(XCB_WINDOW_NONE);
}

QList<QByteArray> X11Client::atoms(xcb_window_t window, const char* property) const
{
    const auto reply = owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(property), XCB_ATOM_ATOM, 0, 1024), nullptr));
    QList<QByteArray> names;
    if (!reply || reply->format != 32)
        return names;
    const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    // Each name costs a round trip of its own. An atom whose name cannot be read leaves an empty
    // entry, so the positions still match the property.
    for (int i = 0; i < xcb_get_property_value_length(reply.get()) / 4; ++i)
        names.append(atomName(values[i]));
    return names;
}

std::optional<uint32_t> X11Client::cardinal(xcb_window_t window, const char* property) const
{
    const auto reply = owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, atom(property), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // A property of another type comes back with its real format but no data, so the format alone
    // does not prove that there is a value to read.
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
}

std::optional<bool> X11Client::acceptsInputHint(xcb_window_t window) const
{
    const auto reply = owned(xcb_get_property_reply(
        m_connection, xcb_get_property(m_connection, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9), nullptr));
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 8)
        return std::nullopt;
    const auto* hints = static_cast<const uint32_t*>(xcb_get_property_value(reply.get()));
    constexpr uint32_t inputHint = 1;
    // The input field counts only when its flag is set. Flags 3 with a second word of 0 give
    // false, while flags 2 give nullopt whatever that word holds.
    if (!(hints[0] & inputHint))
        return std::nullopt;
    return hints[1] != 0;
}

QList<QRect> X11Client::shape(xcb_window_t window, uint8_t kind) const
{
    const auto reply = owned(xcb_shape_get_rectangles_reply(
        m_connection, xcb_shape_get_rectangles(m_connection, window, kind), nullptr));
    QList<QRect> rectangles;
    if (!reply)
        return rectangles;
    const xcb_rectangle_t* each = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        rectangles.append(QRect(each[i].x, each[i].y, each[i].width, each[i].height));
    return rectangles;
}

// Joins the rectangles into one area, so two shapes cut up differently still compare equal. An
// empty region can also mean that the request failed.
QRegion X11Client::shapeRegion(xcb_window_t window, uint8_t kind) const
{
    QRegion all;
    for (const QRect& rectangle : shape(window, kind))
        all += rectangle;
    return all;
}

uint8_t X11Client::depth(xcb_window_t window) const
{
    const auto reply = owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    return reply ? reply->depth : 0;
}

bool X11Client::isViewable(xcb_window_t window) const
{
    const auto reply = owned(
        xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr));
    // Viewable means that the ancestors are mapped too; a window mapped inside an unmapped frame
    // does not count.
    return reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t X11Client::firstViewableClient() const
{
    const QList<xcb_window_t> clients = clientList();
    // Only the first client is looked at. While it is not viewable the answer is XCB_WINDOW_NONE,
    // even if a later client is on the screen.
    return !clients.isEmpty() && isViewable(clients.first()) ? clients.first() : xcb_window_t(XCB_WINDOW_NONE);
}

xcb_window_t X11Client::waitForFirstViewableClient(int milliseconds) const
{
    xcb_window_t window = XCB_WINDOW_NONE;
    // Each poll stores its answer in window, so the result of the wait itself is not needed: a
    // timeout leaves XCB_WINDOW_NONE there.
    waitUntil([&] { return (window = firstViewableClient()) != XCB_WINDOW_NONE; }, milliseconds);
    return window;
}

std::optional<QPoint> X11Client::rootPosition(xcb_window_t window) const
{
    const auto reply = owned(xcb_translate_coordinates_reply(
        m_connection, xcb_translate_coordinates(m_connection, window, m_root, 0, 0), nullptr));
    if (!reply)
        return std::nullopt;
    return QPoint(reply->dst_x, reply->dst_y);
}

std::optional<QRect> X11Client::rootGeometry(xcb_window_t window) const
{
    const auto position = rootPosition(window);
    // Only the size is taken from this reply. Its position is relative to the parent, which may be
    // the window manager's frame, so rootPosition() supplies that part.
    const auto reply =
        owned(xcb_get_geometry_reply(m_connection, xcb_get_geometry(m_connection, window), nullptr));
    if (!position || !reply)
        return std::nullopt;
    return QRect(*position, QSize(reply->width, reply->height));
}

QRgb X11Client::pixel(const QPoint& at) const
{
    const auto reply = owned(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(at.x()), int16_t(at.y()), 1, 1, ~0u),
        nullptr));
    // A failed read gives 0, which is transparent, while a black pixel comes out of qRgb as
    // 0xff000000, so the two can be told apart.
    if (!reply || xcb_get_image_data_length(reply.get()) < 4)
        return 0;
    uint32_t value = 0;
    std::memcpy(&value, xcb_get_image_data(reply.get()), 4);
    // Red is in bits 16 to 23, green in 8 to 15 and blue in 0 to 7: 0x00336699 gives 0x33, 0x66
    // and 0x99.
    return qRgb(int((value >> 16) & 0xff), int((value >> 8) & 0xff), int(value & 0xff));
}

QImage X11Client::image(const QRect& rect) const
{
    const auto reply = owned(xcb_get_image_reply(
        m_connection,
        xcb_get_image(m_connection, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(rect.x()), int16_t(rect.y()),
                      uint16_t(rect.width()), uint16_t(rect.height()), ~0u),
        nullptr));
    // A 24-bit root comes as 32 bits a pixel, rows unpadded. The spare byte is whatever the
    // drawing client left there; RGB32 wants it 0xff.
    const qsizetype bytes = qsizetype(rect.width()) * rect.height() * 4;
    // The size check keeps the row copies below inside the reply: a 3 by 2 rectangle needs 24
    // bytes. A rectangle that reaches outside the root makes the request fail and gives a null
    // image.
    if (!reply || reply->depth < 24 || xcb_get_image_data_length(reply.get()) < bytes)
        return {};
    QImage image(rect.size(), QImage::Format_RGB32);
    const auto* data = xcb_get_image_data(reply.get());
    for (int y = 0; y < rect.height(); ++y) {
        auto* row = reinterpret_cast<uint32_t*>(image.scanLine(y));
        std::memcpy(row, data + qsizetype(y) * rect.width() * 4, size_t(rect.width()) * 4);
        for (int x = 0; x < rect.width(); ++x)
            row[x] |= 0xff000000u;
    }
    return image;
}

xcb_window_t X11Client::inputFocus() const
{
    const auto reply = owned(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
    // The focus need not be a window: the server can also answer with the special value for
    // pointer root.
    return reply ? reply->focus : xcb_window_t(XCB_WINDOW_NONE);
}

void X11Client::focus(xcb_window_t window) const
{
    // If the window later stops being viewable, the focus goes to pointer root. The server refuses
    // a window that is not viewable yet, and nothing here reports that.
    xcb_set_input_focus(m_connection, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
    flush();
}

// Events that do not match are taken from the queue and dropped, so waits must follow the order in
// which the events arrive: waiting for a key press loses a button press that came before it. A
// time of 0 returns false without reading the queue.
bool X11Client::waitForEvent(uint8_t responseType, xcb_window_t window, int milliseconds) const
{
    QDeadlineTimer deadline(milliseconds);
    while (!deadline.hasExpired()) {
        while (auto event = owned(xcb_poll_for_event(m_connection))) {
            // The top bit marks events sent by another client and is masked off, so that those
            // match as well.
            const uint8_t type = event->response_type & 0x7f;
            if (type != responseType)
                continue;
            xcb_window_t target = XCB_WINDOW_NONE;
            // Key and button presses share one layout, and so do focus in and out, so one cast
            // serves each pair.
            if (type == XCB_BUTTON_PRESS || type == XCB_KEY_PRESS)
                target = reinterpret_cast<xcb_button_press_event_t*>(event.get())->event;
            else if (type == XCB_FOCUS_IN || type == XCB_FOCUS_OUT)
                target = reinterpret_cast<xcb_focus_in_event_t*>(event.get())->event;
            if (target == window)
                return true;
        }
        QThread::msleep(10);
    }
    return false;
}

void X11Client::drainEvents() const
{
    // Call this before the action under test, or waitForEvent() may return on an event left from
    // earlier.
    while (owned(xcb_poll_for_event(m_connection))) {
    }
}

} // namespace brackwen::testing

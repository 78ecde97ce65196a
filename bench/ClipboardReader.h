#pragma once

// Another client on the display that reads the clipboard as a paste would: it asks for
// "image/png" and reads the answer whole, in increments (INCR) when the owner sends it so.
// It learns of a new owner as clipboard managers do, from XFixes, never by asking the server
// over and over (which would take the server's time from the application timed).

#include <QByteArray>
#include <QDeadlineTimer>
#include <QSize>
#include <QtEndian>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

#include <poll.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace brackwen::bench {

class ClipboardReader {
public:
    explicit ClipboardReader(const QByteArray& display)
        : m_x(xcb_connect(display.constData(), nullptr))
    {
        if (xcb_connection_has_error(m_x))
            return;
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_x)).data;
        m_window = xcb_generate_id(m_x);
        const uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_x, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &events);
        m_clipboard = atom("CLIPBOARD");
        m_png = atom("image/png");
        m_incr = atom("INCR");
        m_property = atom("BRACKWEN_BENCH_PASTE");
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(m_x, &xcb_xfixes_id);
        if (xfixes && xfixes->present) {
            m_ownerChanged = uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
            std::free(xcb_xfixes_query_version_reply(m_x, xcb_xfixes_query_version(m_x, 5, 0), nullptr));
            xcb_xfixes_select_selection_input(m_x, m_window, m_clipboard,
                                              XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        }
        xcb_flush(m_x);
    }
    ~ClipboardReader() { xcb_disconnect(m_x); }
    ClipboardReader(const ClipboardReader&) = delete;
    ClipboardReader& operator=(const ClipboardReader&) = delete;

    // Takes the clipboard, so that the next owner's copy can be told from what was there.
    void take()
    {
        xcb_set_selection_owner(m_x, m_window, m_clipboard, XCB_CURRENT_TIME);
        xcb_flush(m_x);
    }

    // Waits until another client owns the clipboard; false when the time ran out first (or,
    // without XFixes, after a look and a millisecond's pause).
    bool waitUntilOwnedByAnother(const QDeadlineTimer& deadline)
    {
        if (!m_ownerChanged) {
            const bool owned = ownedByAnother();
            if (!owned)
                ::poll(nullptr, 0, 1);
            return owned;
        }
        while (!ownedByAnother()) {
            for (;;) {
                if (deadline.hasExpired())
                    return false;
                std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(waitForEvent(deadline), &std::free);
                if (event && (event->response_type & 0x7f) == m_ownerChanged)
                    break;
            }
        }
        return true;
    }

    bool ownedByAnother() const
    {
        xcb_get_selection_owner_reply_t* reply
            = xcb_get_selection_owner_reply(m_x, xcb_get_selection_owner(m_x, m_clipboard), nullptr);
        const bool other = reply && reply->owner != XCB_WINDOW_NONE && reply->owner != m_window;
        std::free(reply);
        return other;
    }

    // The owner's "image/png", read to its end; nothing when it was refused or did not come
    // whole in time.
    std::optional<QByteArray> readPng(int milliseconds)
    {
        const QDeadlineTimer deadline(milliseconds);
        xcb_delete_property(m_x, m_window, m_property);
        xcb_convert_selection(m_x, m_window, m_clipboard, m_png, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_x);
        bool answered = false;
        bool incremental = false;
        QByteArray bytes;
        while (!deadline.hasExpired()) {
            std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> event(waitForEvent(deadline), &std::free);
            if (!event)
                continue;
            const uint8_t type = event->response_type & 0x7f;
            if (type == XCB_SELECTION_NOTIFY && !answered) {
                const auto* notify = reinterpret_cast<const xcb_selection_notify_event_t*>(event.get());
                if (notify->property == XCB_ATOM_NONE)
                    return std::nullopt;
                answered = true;
                const auto first = property();
                if (!first)
                    return std::nullopt;
                if (first->type == m_incr) {
                    incremental = true;  // the chunks follow, each on a new value of the property
                    continue;
                }
                return first->data;
            }
            if (type == XCB_PROPERTY_NOTIFY && incremental) {
                const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event.get());
                if (change->window != m_window || change->atom != m_property
                    || change->state != XCB_PROPERTY_NEW_VALUE)
                    continue;
                const auto chunk = property();
                if (!chunk)
                    return std::nullopt;
                if (chunk->data.isEmpty())
                    return bytes;
                bytes += chunk->data;
            }
        }
        return std::nullopt;
    }

    // The size in a PNG's header, when the bytes are a PNG that runs to its end chunk.
    static std::optional<QSize> completePngSize(const QByteArray& png)
    {
        static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
        static const QByteArray end("\0\0\0\0IEND\xae\x42\x60\x82", 12);
        if (png.size() < 33 || !png.startsWith(signature) || !png.endsWith(end) || png.mid(12, 4) != "IHDR")
            return std::nullopt;
        const auto* header = reinterpret_cast<const uchar*>(png.constData() + 16);
        return QSize(int(qFromBigEndian<quint32>(header)), int(qFromBigEndian<quint32>(header + 4)));
    }

private:
    struct Property {
        xcb_atom_t type = XCB_ATOM_NONE;
        QByteArray data;
    };

    xcb_atom_t atom(const char* name) const
    {
        xcb_intern_atom_reply_t* reply
            = xcb_intern_atom_reply(m_x, xcb_intern_atom(m_x, false, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // Read and deleted, which tells an incremental sender to go on.
    std::optional<Property> property()
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_x, xcb_get_property(m_x, true, m_window, m_property, XCB_GET_PROPERTY_TYPE_ANY, 0, 0x1fffffff), nullptr);
        if (!reply)
            return std::nullopt;
        Property read{reply->type, QByteArray(static_cast<const char*>(xcb_get_property_value(reply)),
                                              xcb_get_property_value_length(reply))};
        std::free(reply);
        xcb_flush(m_x);
        return read;
    }

    xcb_generic_event_t* waitForEvent(const QDeadlineTimer& deadline)
    {
        if (xcb_generic_event_t* event = xcb_poll_for_event(m_x))
            return event;
        pollfd socket{xcb_get_file_descriptor(m_x), POLLIN, 0};
        ::poll(&socket, 1, int(std::max<qint64>(1, std::min<qint64>(deadline.remainingTime(), 50))));
        return xcb_poll_for_event(m_x);
    }

    xcb_connection_t* m_x;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_atom_t m_clipboard = XCB_ATOM_NONE;
    xcb_atom_t m_png = XCB_ATOM_NONE;
    xcb_atom_t m_incr = XCB_ATOM_NONE;
    xcb_atom_t m_property = XCB_ATOM_NONE;
    // XFixes' event for a new owner; 0 without the extension.
    uint8_t m_ownerChanged = 0;
};

} // namespace brackwen::bench

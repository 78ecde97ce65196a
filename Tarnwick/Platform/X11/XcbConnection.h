#pragma once

#include "KestrinKit/KestrinDiagnostics/PlatformError.h"

#include <QByteArray>
#include <QHash>
#include <QMetaObject>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace tarnwick {

struct FreeDeleter {
    void operator()(void* pointer) const { std::free(pointer); }
};

// Every reply and event of xcb is malloc'ed and ours to free.
template <typename T>
using XcbReply = std::unique_ptr<T, FreeDeleter>;

// An X protocol error as the log shows it: domain "X11", the error code ("X11#8" is
// BadMatch), the failed request's major opcode as the underlying "X11.request".
kestrin::PlatformError platformError(const xcb_generic_error_t& error);

// The X error codes that the services tell apart.
namespace XError {
inline constexpr int badAccess = 10;
} // namespace XError

enum class XcbExtension {
    randr,      // 1.5: monitors
    shm,        // any version
    composite,  // 0.2: NameWindowPixmap
    xfixes,     // 1.0: GetCursorImage
    xinput,     // 2.2
    xtest,      // any version
    damage,     // 1.1
    shape,      // any version
};

// One connection to the X server, owned for the life of the services that share it (the
// composition makes one and hands it to each live service). Opening never fails outright:
// on a broken connection every request answers nothing, which the callers report.
// Main thread only.
class XcbConnection {
public:
    // The display named, or $DISPLAY when the name is empty.
    explicit XcbConnection(const QByteArray& displayName = {});
    ~XcbConnection();
    XcbConnection(const XcbConnection&) = delete;
    XcbConnection& operator=(const XcbConnection&) = delete;

    xcb_connection_t* get() const { return m_connection; }
    // Null when the connection failed.
    const xcb_screen_t* screen() const { return m_screen; }
    xcb_window_t root() const { return m_screen ? m_screen->root : xcb_window_t(XCB_WINDOW_NONE); }
    int screenNumber() const { return m_screenNumber; }
    // The error that broke the connection, if it is broken.
    std::optional<kestrin::PlatformError> connectionError() const;
    // Whether this is the display the application's own windows are on (same name as $DISPLAY).
    bool isApplicationDisplay() const { return m_applicationDisplay; }
    // The name it was opened with; empty for $DISPLAY.
    QByteArray displayName() const { return m_displayName; }

    // Interned once and cached; XCB_ATOM_NONE when the server does not answer.
    xcb_atom_t atom(const char* name) const;
    QByteArray atomName(xcb_atom_t atom) const;

    // Whether the server has the extension at a version the services can use. The version
    // handshake that some extensions require before their first request is done here, once.
    bool has(XcbExtension extension) const;
    // Only meaningful when has() is true.
    uint8_t majorOpcode(XcbExtension extension) const;
    uint8_t firstEvent(XcbExtension extension) const;

    // The reply to a request made with its cookie; null on an error, which goes to `error`.
    template <typename Reply, typename Cookie>
    XcbReply<Reply> reply(Reply* (*replyFunction)(xcb_connection_t*, Cookie, xcb_generic_error_t**), Cookie cookie,
                          std::optional<kestrin::PlatformError>* error = nullptr) const
    {
        xcb_generic_error_t* raw = nullptr;
        XcbReply<Reply> result(replyFunction(m_connection, cookie, &raw));
        takeError(raw, error);
        return result;
    }

    // Waits for a checked request without reply; its error, if any.
    std::optional<kestrin::PlatformError> check(xcb_void_cookie_t cookie) const;

    // Adds XInput2 event kinds (XCB_INPUT_XI_EVENT_MASK_*) to those this connection
    // receives on the root window from all master devices; they are never taken away.
    void selectRootInput(uint32_t xinputMask);

    using EventHandler = std::function<void(const xcb_generic_event_t& event)>;
    int addEventHandler(EventHandler handler);
    void removeEventHandler(int id);
    // Reads what the server has sent and hands every event to every handler. Runs by itself
    // from the application's event loop; callers that need an answer now call it directly.
    void dispatchEvents();

    void flush() const;

private:
    void takeError(xcb_generic_error_t* raw, std::optional<kestrin::PlatformError>* error) const;
    bool negotiate(XcbExtension extension) const;
    void dispatch(xcb_generic_event_t* (*next)(xcb_connection_t*));

    xcb_connection_t* m_connection = nullptr;
    const xcb_screen_t* m_screen = nullptr;
    int m_screenNumber = 0;
    bool m_applicationDisplay = false;
    QByteArray m_displayName;
    mutable QHash<QByteArray, xcb_atom_t> m_atoms;
    mutable std::array<std::optional<bool>, 8> m_extensions;
    uint32_t m_rootInputMask = 0;
    std::map<int, EventHandler> m_handlers;
    int m_nextHandler = 1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QMetaObject::Connection m_aboutToBlock;
};

} // namespace tarnwick

/*
 * Owns one connection to the X server: opens it, negotiates extensions on first use, caches atoms,
 * turns protocol errors into PlatformError values and hands events to the registered handlers.
 * Events arrive by two paths: the socket notifier runs dispatchEvents(), and aboutToBlock drains
 * what xcb queued while it waited for replies. Without a QCoreApplication at construction neither
 * path is set up. A failed connection still yields an object, and connectionError() tells the two
 * apart.
 */
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <xcb/composite.h>
#include <xcb/damage.h>
#include <xcb/randr.h>
#include <xcb/shape.h>
#include <xcb/shm.h>
#include <xcb/xfixes.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <vector>

namespace tarnwick {

namespace {

xcb_extension_t* extensionID(XcbExtension extension)
{
    switch (extension) {
    case XcbExtension::randr:
        return &xcb_randr_id;
    case XcbExtension::shm:
        return &xcb_shm_id;
    case XcbExtension::composite:
        return &xcb_composite_id;
    case XcbExtension::xfixes:
        return &xcb_xfixes_id;
    case XcbExtension::xinput:
        return &xcb_input_id;
    case XcbExtension::xtest:
        return &xcb_test_id;
    case XcbExtension::damage:
        return &xcb_damage_id;
    case XcbExtension::shape:
        return &xcb_shape_id;
    }
    return nullptr;
}

// Steps through the roots because xcb offers them only as an iterator: number 1 takes one step and
// returns the second screen. Null when the server has no screen of that number.
const xcb_screen_t* screenOf(xcb_connection_t* connection, int number)
{
    auto it = xcb_setup_roots_iterator(xcb_get_setup(connection));
    for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i) {
        if (i == number)
            return it.data;
    }
    return nullptr;
}

// xcb_connection_has_error's codes, as the log shows them.
constexpr auto connectionErrorDomain = "xcb.connection";

} // namespace

// Keeps the request's major opcode beside the error code, so that the log tells which request
// failed: code 3 with opcode 8 is a BadWindow from MapWindow.
kestrin::PlatformError platformError(const xcb_generic_error_t& error)
{
    return {QStringLiteral("X11"), error.error_code,
            kestrin::PlatformError::Underlying{QStringLiteral("X11.request"), error.major_code}};
}

XcbConnection::XcbConnection(const QByteArray& displayName)
    : m_displayName(displayName)
{
    m_connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &m_screenNumber);
    m_applicationDisplay = displayName.isEmpty() || displayName == qgetenv("DISPLAY");
    // xcb_connect returns an object even when it fails, and that object must still be
    // disconnected. The screen and the notifier stay unset then.
    if (xcb_connection_has_error(m_connection))
        return;
    m_screen = screenOf(m_connection, m_screenNumber);
    if (!QCoreApplication::instance())
        return;
    // Events must not pile up in xcb's queue while nobody asks for them.
    m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this] { dispatchEvents(); });
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        // Replies read during a request can bring events along; the socket then stays quiet.
        m_aboutToBlock = QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, m_notifier.get(),
                                          [this] { dispatch(xcb_poll_for_queued_event); });
    }
}

XcbConnection::~XcbConnection()
{
    // Both event paths end before the disconnect: it closes the descriptor the notifier watches,
    // and their lambdas use this object.
    QObject::disconnect(m_aboutToBlock);
    m_notifier.reset();
    xcb_disconnect(m_connection);
}

std::optional<kestrin::PlatformError> XcbConnection::connectionError() const
{
    const int code = xcb_connection_has_error(m_connection);
    if (code == 0)
        return std::nullopt;
    return kestrin::PlatformError{QString::fromLatin1(connectionErrorDomain), code, std::nullopt};
}

xcb_atom_t XcbConnection::atom(const char* name) const
{
    const QByteArray key(name);
    // An atom keeps its number while we are connected, so each name costs one round trip. A failed
    // request is not cached and is tried again next time.
    if (const auto found = m_atoms.constFind(key); found != m_atoms.cend())
        return *found;
    // The 0 has the server create the atom when it does not exist yet.
    const auto answer = reply(xcb_intern_atom_reply, xcb_intern_atom(m_connection, 0, key.size(), name));
    if (!answer)
        return XCB_ATOM_NONE;
    m_atoms.insert(key, answer->atom);
    return answer->atom;
}

QByteArray XcbConnection::atomName(xcb_atom_t atom) const
{
    const auto answer = reply(xcb_get_atom_name_reply, xcb_get_atom_name(m_connection, atom));
    if (!answer)
        return {};
    return QByteArray(xcb_get_atom_name_name(answer.get()), xcb_get_atom_name_name_length(answer.get()));
}

bool XcbConnection::has(XcbExtension extension) const
{
    // A refusal is remembered like a success, so each extension is negotiated once per connection.
    auto& known = m_extensions[size_t(extension)];
    if (!known)
        known = negotiate(extension);
    return *known;
}

uint8_t XcbConnection::majorOpcode(XcbExtension extension) const
{
    const auto* data = xcb_get_extension_data(m_connection, extensionID(extension));
    return data ? data->major_opcode : 0;
}

uint8_t XcbConnection::firstEvent(XcbExtension extension) const
{
    const auto* data = xcb_get_extension_data(m_connection, extensionID(extension));
    return data ? data->first_event : 0;
}

bool XcbConnection::negotiate(XcbExtension extension) const
{
    if (connectionError())
        return false;
    // The first call for an extension waits for the server; xcb then answers from its own cache.
    const auto* data = xcb_get_extension_data(m_connection, extensionID(extension));
    if (!data || !data->present)
        return false;
    xcb_connection_t* c = m_connection;
    // Being present is not enough: several extensions want to hear the client's version before any
    // other request. The server answers with the version it will speak, and no answer counts as
    // not having the extension.
    switch (extension) {
    case XcbExtension::randr: {
        const auto version = reply(xcb_randr_query_version_reply, xcb_randr_query_version(c, 1, 5));
        return version && (version->major_version > 1 || version->minor_version >= 5);
    }
    case XcbExtension::shm:
        return bool(reply(xcb_shm_query_version_reply, xcb_shm_query_version(c)));
    case XcbExtension::composite: {
        const auto version = reply(xcb_composite_query_version_reply, xcb_composite_query_version(c, 0, 4));
        return version && (version->major_version > 0 || version->minor_version >= 2);
    }
    case XcbExtension::xfixes: {
        const auto version = reply(xcb_xfixes_query_version_reply, xcb_xfixes_query_version(c, 5, 0));
        return version && version->major_version >= 1;
    }
    case XcbExtension::xinput: {
        const auto version = reply(xcb_input_xi_query_version_reply, xcb_input_xi_query_version(c, 2, 2));
        // 2.2 and 3.0 pass, 2.1 does not.
        return version && (version->major_version > 2 || (version->major_version == 2 && version->minor_version >= 2));
    }
    case XcbExtension::xtest:
        return bool(reply(xcb_test_get_version_reply, xcb_test_get_version(c, 2, 2)));
    case XcbExtension::damage: {
        const auto version = reply(xcb_damage_query_version_reply, xcb_damage_query_version(c, 1, 1));
        return version && (version->major_version > 1 || version->minor_version >= 1);
    }
    case XcbExtension::shape:
        return bool(reply(xcb_shape_query_version_reply, xcb_shape_query_version(c)));
    }
    return false;
}

std::optional<kestrin::PlatformError> XcbConnection::check(xcb_void_cookie_t cookie) const
{
    std::optional<kestrin::PlatformError> error;
    // The cookie must come from a _checked request; errors of unchecked ones arrive in the event
    // queue instead. This waits until the server has dealt with the request.
    takeError(xcb_request_check(m_connection, cookie), &error);
    // xcb_request_check also returns null when the connection is broken, which would otherwise
    // pass for success.
    if (!error)
        error = connectionError();
    return error;
}

void XcbConnection::takeError(xcb_generic_error_t* raw, std::optional<kestrin::PlatformError>* error) const
{
    // Without a raw error this clears whatever the caller's variable held. The raw error is freed
    // here in either case, so the caller must not touch it again.
    if (error)
        *error = raw ? std::optional(platformError(*raw)) : std::nullopt;
    std::free(raw);
}

void XcbConnection::selectRootInput(uint32_t xinputMask)
{
    if (!has(XcbExtension::xinput) || (m_rootInputMask | xinputMask) == m_rootInputMask)
        return;
    // A new selection replaces this client's earlier one on the window, so the union is sent: with
    // 0x2 selected, asking for 0x4 sends 0x6, and asking for 0x2 again sends nothing.
    m_rootInputMask |= xinputMask;
    // The request reads the mask words straight after the header, so the two must stay adjacent.
    // The 1 is the mask's length in 32-bit words.
    struct {
        xcb_input_event_mask_t head;
        uint32_t mask;
    } selection{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, m_rootInputMask};
    xcb_input_xi_select_events(m_connection, root(), 1, &selection.head);
    flush();
}

int XcbConnection::addEventHandler(EventHandler handler)
{
    // Ids are not reused, so removing an old one twice cannot hit a newer handler.
    const int id = m_nextHandler++;
    m_handlers.emplace(id, std::move(handler));
    return id;
}

void XcbConnection::removeEventHandler(int id)
{
    m_handlers.erase(id);
}

void XcbConnection::dispatchEvents()
{
    dispatch(xcb_poll_for_event);
    // A closed socket stays readable: listening on would spin the event loop.
    if (m_notifier && m_notifier->isEnabled() && xcb_connection_has_error(m_connection))
        m_notifier->setEnabled(false);
}

// The function passed in decides the reach: xcb_poll_for_event also reads the socket,
// xcb_poll_for_queued_event takes only what was read already. The handlers are copied afresh for
// each event, so one added or removed meanwhile counts from the next event on.
void XcbConnection::dispatch(xcb_generic_event_t* (*next)(xcb_connection_t*))
{
    while (XcbReply<xcb_generic_event_t> event{next(m_connection)}) {
        // A handler may add or remove handlers.
        std::vector<EventHandler> handlers;
        handlers.reserve(m_handlers.size());
        for (const auto& [id, handler] : m_handlers)
            handlers.push_back(handler);
        for (const auto& handler : handlers)
            handler(*event);
    }
}

// xcb holds requests back until its buffer fills, a reply is waited for or this is called.
void XcbConnection::flush() const
{
    xcb_flush(m_connection);
}

} // namespace tarnwick

/*
 * Answers permission questions by trying out what the session offers, since each answer comes from
 * environment variables, the X server's extensions or a connection to the sound server. status()
 * maps a permission to one of these probes and caches nothing, so every X11 or sound question
 * opens a new connection. x11Features() gives nullopt where no X server can be reached, and
 * soundServerAnswers() blocks its caller until an answer, a failure or the time limit.
 */
#include "KestrinKit/KestrinSystem/PermissionProbe.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <pulse/context.h>
#include <pulse/mainloop.h>
#include <xcb/xcb.h>
#include <xcb/xinput.h>
#include <xcb/xtest.h>

#include <memory>

namespace kestrin {

namespace {

PermissionStatus grantedIf(bool condition)
{
    return condition ? PermissionStatus::granted : PermissionStatus::denied;
}

bool speaksXInput2(xcb_connection_t* connection)
{
    const xcb_query_extension_reply_t* extension = xcb_get_extension_data(connection, &xcb_input_id);
    if (!extension || !extension->present)
        return false;
    // The client names the version it speaks, 2.2, and the server answers with the one it
    // supports. Any reply of major version 2 or above will do.
    const auto cookie = xcb_input_xi_query_version(connection, 2, 2);
    std::unique_ptr<xcb_input_xi_query_version_reply_t, decltype(&free)> reply(
        xcb_input_xi_query_version_reply(connection, cookie, nullptr), &free);
    return reply && reply->major_version >= 2;
}

bool isReady(pa_context_state_t state)
{
    return state == PA_CONTEXT_READY;
}

// The states between connecting and ready count neither as ready nor as ended, so the loop in
// soundServerAnswers() goes on waiting.
bool hasEnded(pa_context_state_t state)
{
    return state == PA_CONTEXT_FAILED || state == PA_CONTEXT_TERMINATED;
}

} // namespace

PermissionStatus PermissionProbe::status(SystemPermission permission)
{
    switch (permission) {
    case SystemPermission::screenRecording:
        // A Wayland session may offer an X server too, so a working X connection alone does not
        // grant this one.
        return grantedIf(!isWaylandSession() && x11Features().has_value());
    case SystemPermission::accessibility:
    case SystemPermission::postEvents:
        return grantedIf(x11Features().value_or(X11Features{}).xtest);
    case SystemPermission::inputMonitoring:
        return grantedIf(x11Features().value_or(X11Features{}).xinput2);
    case SystemPermission::microphone:
        return grantedIf(soundServerAnswers());
    case SystemPermission::speechRecognition:
        return PermissionStatus::denied;
    }
    return PermissionStatus::denied;
}

bool PermissionProbe::isWaylandSession()
{
    // Either sign is enough: a set WAYLAND_DISPLAY counts even where the session type says
    // otherwise.
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland")
        || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::optional<PermissionProbe::X11Features> PermissionProbe::x11Features()
{
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        return std::nullopt;
    std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(xcb_connect(nullptr, nullptr),
                                                                             &xcb_disconnect);
    // xcb_connect() returns an object even when it fails, so the error state is tested rather than
    // the pointer. That object needs disconnecting as well, which the unique_ptr does on each
    // return.
    if (xcb_connection_has_error(connection.get()))
        return std::nullopt;
    // Both extension queries are sent ahead, so the first lookup does not hold up the second.
    xcb_prefetch_extension_data(connection.get(), &xcb_test_id);
    xcb_prefetch_extension_data(connection.get(), &xcb_input_id);
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection.get(), &xcb_test_id);
    return X11Features{xtest && xtest->present, speaksXInput2(connection.get())};
}

bool PermissionProbe::soundServerAnswers(std::chrono::milliseconds limit)
{
    // Declared before the context, the loop is destroyed after it; the context uses the loop's API
    // until then.
    std::unique_ptr<pa_mainloop, decltype(&pa_mainloop_free)> loop(pa_mainloop_new(), &pa_mainloop_free);
    if (!loop)
        return false;
    const QByteArray name = QCoreApplication::applicationName().toUtf8();
    std::unique_ptr<pa_context, decltype(&pa_context_unref)> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), name.constData()), &pa_context_unref);
    // PA_CONTEXT_NOAUTOSPAWN keeps the probe from starting a sound server just by asking for one.
    if (!context || pa_context_connect(context.get(), nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return false;
    const QDeadlineTimer deadline(limit);
    bool answered = false;
    while (!deadline.hasExpired()) {
        const pa_context_state_t state = pa_context_get_state(context.get());
        if (isReady(state)) {
            answered = true;
            break;
        }
        if (hasEnded(state))
            break;
        // At least 1 ms, because a negative timeout would make the poll wait without limit. The
        // loop takes microseconds: 5 ms left becomes 5000.
        const qint64 remaining = std::max<qint64>(deadline.remainingTime(), 1);
        if (pa_mainloop_prepare(loop.get(), int(remaining * 1000)) < 0 || pa_mainloop_poll(loop.get()) < 0
            || pa_mainloop_dispatch(loop.get()) < 0)
            break;
    }
    pa_context_disconnect(context.get());
    return answered;
}

} // namespace kestrin

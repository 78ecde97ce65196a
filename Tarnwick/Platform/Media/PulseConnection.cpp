/*
 * Connects to the sound server and lets other threads wait for its answers with a time limit.
 * open() builds the loop and the context, starts the loop's thread and waits until the context is
 * ready or has failed. Later calls take a Lock, start an operation and pass it to wait(), or watch
 * a condition with waitFor(); both poll through waitUntil().
 */
#include "Tarnwick/Platform/Media/PulseConnection.h"

#include "Tarnwick/Platform/Media/HostClock.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/subscribe.h>
#include <pulse/thread-mainloop.h>

#include <ctime>

namespace tarnwick {

namespace {

// Waits on the loop's condition with the lock held, at most until `deadline`.
bool waitUntil(pa_threaded_mainloop* loop, qint64 deadline, const std::function<bool()>& done)
{
    // Tested before the deadline, so a condition that already holds succeeds even with no time
    // left. Not for the loop's own thread, which would be waiting for itself.
    while (!done()) {
        if (HostClock::now() >= deadline)
            return false;
        // pa_threaded_mainloop_wait has no timeout: let go briefly and look again, so a
        // server that never answers cannot hang the caller.
        pa_threaded_mainloop_unlock(loop);
        // Two milliseconds, in which the loop thread can take the lock and run callbacks. The
        // caller must hold the lock just once: a nested hold would outlast the unlock and keep
        // that thread out.
        struct timespec pause{0, 2'000'000};
        nanosleep(&pause, nullptr);
        pa_threaded_mainloop_lock(loop);
    }
    return true;
}

} // namespace

PulseConnection::Opened PulseConnection::open(const QByteArray& clientName)
{
    std::unique_ptr<PulseConnection> result(new PulseConnection);
    result->m_mainloop = pa_threaded_mainloop_new();
    if (!result->m_mainloop)
        return {nullptr, QStringLiteral("The sound server's client could not start")};
    result->m_context = pa_context_new(pa_threaded_mainloop_get_api(result->m_mainloop), clientName.constData());
    if (!result->m_context)
        return {nullptr, QStringLiteral("The sound server's client could not start")};
    // Never spawn a server of our own: no server means no sound.
    if (pa_context_connect(result->m_context, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0)
        return {nullptr, QString::fromUtf8(pa_strerror(pa_context_errno(result->m_context)))};
    // Until this call no loop thread exists, so the steps above need no lock.
    if (pa_threaded_mainloop_start(result->m_mainloop) < 0)
        return {nullptr, QStringLiteral("The sound server's client could not start")};
    // Declared after `result` and so released before it on an early return: the destructor stops
    // the loop, which must not happen with the lock held.
    Lock lock(*result);
    pa_context* context = result->m_context;
    // The clock counts microseconds: 3000 ms become 3,000,000. A failed or closed context also
    // ends the wait, so the state is looked at again below.
    const bool settled = waitUntil(result->m_mainloop, HostClock::now() + connectTimeout.count() * 1000, [context] {
        const pa_context_state_t state = pa_context_get_state(context);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!settled)
        return {nullptr, QStringLiteral("The sound server did not answer")};
    if (pa_context_get_state(context) != PA_CONTEXT_READY)
        return {nullptr, QString::fromUtf8(pa_strerror(pa_context_errno(context)))};
    return {std::move(result), {}};
}

PulseConnection::~PulseConnection()
{
    if (m_context) {
        if (m_mainloop)
            pa_threaded_mainloop_lock(m_mainloop);
        // Cleared first, so that disconnecting cannot call back into a subscriber.
        pa_context_set_subscribe_callback(m_context, nullptr, nullptr);
        pa_context_disconnect(m_context);
        // The context works through the loop's API, so it is let go before the loop is freed.
        pa_context_unref(m_context);
        if (m_mainloop)
            pa_threaded_mainloop_unlock(m_mainloop);
    }
    if (m_mainloop) {
        // Stopping waits for the loop thread to end; with the lock still held, that thread could
        // block and never finish.
        pa_threaded_mainloop_stop(m_mainloop);
        pa_threaded_mainloop_free(m_mainloop);
    }
}

bool PulseConnection::isUsable() const
{
    Lock lock(*this);
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

PulseConnection::Lock::Lock(const PulseConnection& connection)
    : m_mainloop(connection.m_mainloop)
{
    pa_threaded_mainloop_lock(m_mainloop);
}

PulseConnection::Lock::~Lock()
{
    pa_threaded_mainloop_unlock(m_mainloop);
}

bool PulseConnection::wait(pa_operation* operation, std::chrono::milliseconds timeout) const
{
    if (!operation)
        return false;
    const bool done = waitUntil(m_mainloop, HostClock::now() + timeout.count() * 1000, [operation] {
        return pa_operation_get_state(operation) != PA_OPERATION_RUNNING;
    });
    // After this the operation's callback no longer runs, so it cannot touch the caller's data
    // once the wait has given up.
    if (!done)
        pa_operation_cancel(operation);
    // An operation can also stop running by being cancelled, for example when the connection is
    // lost; that is not completion.
    const bool completed = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    pa_operation_unref(operation);
    return completed;
}

bool PulseConnection::waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const
{
    // The condition runs on the calling thread with the lock held, so it may read what callbacks
    // write.
    return waitUntil(m_mainloop, HostClock::now() + timeout.count() * 1000, condition);
}

QString pulseFailure(pa_context* context, const char* what)
{
    // Call it under the lock and right after the failure, before another call replaces the
    // context's error.
    return QString::fromUtf8(what) + QStringLiteral(": ") + QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

} // namespace tarnwick

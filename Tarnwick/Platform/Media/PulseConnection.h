#pragma once

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>

struct pa_context;
struct pa_operation;
struct pa_threaded_mainloop;

namespace tarnwick {

// One connection to the sound server (PulseAudio, or PipeWire's pulse server) with a
// main loop thread of its own. Callbacks of the client library run on that thread; code
// elsewhere touches the context only while holding the lock.
class PulseConnection {
public:
    static constexpr std::chrono::milliseconds connectTimeout{3000};

    // Connected and ready, or why not (no server, refused, timed out).
    struct Opened;
    static Opened open(const QByteArray& clientName);

    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    pa_context* context() const { return m_context; }
    // False once the server went away or refused us.
    bool isUsable() const;

    // Holds the main loop's lock (recursive for the loop thread's own callbacks).
    class Lock {
    public:
        explicit Lock(const PulseConnection& connection);
        ~Lock();
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        pa_threaded_mainloop* m_mainloop;
    };

    // Under the lock: waits until the operation is done or `timeout` passed (then it is
    // cancelled); whether it completed. Takes the operation's reference.
    bool wait(pa_operation* operation, std::chrono::milliseconds timeout = connectTimeout) const;
    // Under the lock: waits until the condition holds or `timeout` passed; whether it held.
    bool waitFor(const std::function<bool()>& condition, std::chrono::milliseconds timeout = connectTimeout) const;

private:
    PulseConnection() = default;

    pa_threaded_mainloop* m_mainloop = nullptr;
    pa_context* m_context = nullptr;
};

// "<what>: <the server's last error on the context>".
QString pulseFailure(pa_context* context, const char* what);

struct PulseConnection::Opened {
    std::unique_ptr<PulseConnection> connection;
    QString error;  // when there is no connection
};

} // namespace tarnwick

#pragma once

#include <QByteArray>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>

namespace kestrin::testing {

// An HTTP server on 127.0.0.1 with a thread of its own, serving what each test puts at a
// path: a body, a redirect, a server that never answers, or an endless stream.
class LoopbackFeedServer {
public:
    struct Route {
        enum class Kind { body, redirect, stall, endless };
        Kind kind = Kind::body;
        QByteArray body{};
        QByteArray location{};
        bool declareLength = true;
        qint64 endlessBytes = 0;
    };

    LoopbackFeedServer();
    ~LoopbackFeedServer();
    LoopbackFeedServer(const LoopbackFeedServer&) = delete;
    LoopbackFeedServer& operator=(const LoopbackFeedServer&) = delete;

    void serve(const QString& path, Route route);
    QString url(const QString& path) const;
    int requests(const QString& path) const;
    // Bytes the endless routes have written so far.
    qint64 streamedBytes() const { return m_streamed.load(); }

private:
    class Worker;
    friend class Worker;

    std::optional<Route> route(const QString& path);

    mutable QMutex m_mutex;
    QMap<QString, Route> m_routes;
    QMap<QString, int> m_requests;
    std::atomic<qint64> m_streamed{0};
    QThread m_thread;
    Worker* m_worker = nullptr;
    quint16 m_port = 0;
};

} // namespace kestrin::testing

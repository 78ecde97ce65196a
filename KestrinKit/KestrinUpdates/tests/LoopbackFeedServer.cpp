/*
 * Answers HTTP requests from routes held in a shared map, with a socket server that runs on a
 * second thread. The constructor starts the thread, moves the worker onto it and waits until it
 * listens, so the port is known before url() can be called. For a request the worker takes the
 * path, looks it up through route() and writes what the route describes. Tests add routes and read
 * counts from their own thread, so a mutex guards both maps and the stream counter is atomic.
 */
#include "LoopbackFeedServer.h"

#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>

namespace kestrin::testing {

class LoopbackFeedServer::Worker : public QObject {
public:
    explicit Worker(LoopbackFeedServer& owner)
        : m_owner(owner)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                accept(socket);
        });
    }

    quint16 listen()
    {
        // Port 0 lets the system pick a free port, so servers running side by side do not collide;
        // serverPort() then tells which one it was.
        m_server.listen(QHostAddress::LocalHost, 0);
        return m_server.serverPort();
    }

private:
    void accept(QTcpSocket* socket)
    {
        // A request may arrive in pieces, so the connection's handler keeps its own buffer and
        // answers only once the blank line ending the headers is in.
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0)
                return;
            // "GET /feed HTTP/1.1" splits into three parts with the path at index 1; value(1)
            // yields an empty path for a malformed line instead of asserting.
            const QList<QByteArray> first = buffer->left(buffer->indexOf("\r\n")).split(' ');
            buffer->clear();
            answer(socket, QString::fromLatin1(first.value(1)));
        });
    }

    void answer(QTcpSocket* socket, const QString& path)
    {
        const std::optional<Route> route = m_owner.route(path);
        if (!route) {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        }
        switch (route->kind) {
        case Route::Kind::stall:
            return; // the request is read and never answered
        case Route::Kind::redirect:
            socket->write("HTTP/1.1 302 Found\r\nLocation: " + route->location
                          + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            socket->disconnectFromHost();
            return;
        case Route::Kind::body: {
            QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\nConnection: close\r\n";
            if (route->declareLength)
                head += "Content-Length: " + QByteArray::number(route->body.size()) + "\r\n";
            socket->write(head + "\r\n" + route->body);
            socket->disconnectFromHost();
            return;
        }
        case Route::Kind::endless:
            stream(socket, *route);
            return;
        }
    }

    // Writes the stream a chunk at a time as the client takes it, until the client goes.
    void stream(QTcpSocket* socket, const Route& route)
    {
        QByteArray head = "HTTP/1.1 200 OK\r\nContent-Type: application/rss+xml\r\nConnection: close\r\n";
        if (route.declareLength)
            head += "Content-Length: " + QByteArray::number(route.endlessBytes) + "\r\n";
        socket->write(head + "\r\n<rss version=\"2.0\"><channel>");
        auto left = std::make_shared<qint64>(route.endlessBytes);
        const QByteArray chunk(64 * 1024, ' ');
        // Queues at most one chunk per call and none while over 256 KiB are pending, so a slow
        // client holds the stream back. Each bytesWritten signal calls it again; 100 MiB takes
        // 1600 chunks of 64 KiB.
        auto more = [this, socket, left, chunk] {
            if (*left <= 0 || socket->state() != QAbstractSocket::ConnectedState || socket->bytesToWrite() > 256 * 1024)
                return;
            const qint64 n = std::min<qint64>(*left, chunk.size());
            socket->write(chunk.constData(), n);
            *left -= n;
            m_owner.m_streamed += n;
            if (*left <= 0)
                socket->disconnectFromHost();
        };
        connect(socket, &QTcpSocket::bytesWritten, this, more);
        more();
    }

    LoopbackFeedServer& m_owner;
    // A child of the worker, so that moveToThread takes it along to the server's thread.
    QTcpServer m_server{this};
};

LoopbackFeedServer::LoopbackFeedServer()
{
    m_thread.start();
    m_worker = new Worker(*this);
    m_worker->moveToThread(&m_thread);
    // Blocks until the worker has run listen() on its own thread, which also makes the write to
    // m_port visible here.
    QMetaObject::invokeMethod(m_worker, [this] { m_port = m_worker->listen(); }, Qt::BlockingQueuedConnection);
}

LoopbackFeedServer::~LoopbackFeedServer()
{
    // The worker must be deleted on the thread its sockets belong to, and this needs the event
    // loop still running, so it comes before quit().
    QMetaObject::invokeMethod(m_worker, [this] { delete m_worker; }, Qt::BlockingQueuedConnection);
    m_thread.quit();
    m_thread.wait();
}

void LoopbackFeedServer::serve(const QString& path, Route route)
{
    QMutexLocker lock(&m_mutex);
    m_routes.insert(path, std::move(route));
}

QString LoopbackFeedServer::url(const QString& path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path);
}

int LoopbackFeedServer::requests(const QString& path) const
{
    QMutexLocker lock(&m_mutex);
    return m_requests.value(path);
}

std::optional<LoopbackFeedServer::Route> LoopbackFeedServer::route(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    // Counted before the lookup, so requests answered with 404 count too.
    ++m_requests[path];
    const auto found = m_routes.constFind(path);
    if (found == m_routes.constEnd())
        return std::nullopt;
    // Returns a copy, which the worker can go on using after the lock is released even if a test
    // replaces the route.
    return *found;
}

} // namespace kestrin::testing

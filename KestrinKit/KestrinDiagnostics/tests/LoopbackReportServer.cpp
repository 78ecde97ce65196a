/*
 * Runs a small HTTP server on its own thread and keeps each request it answered with a 2xx status,
 * so tests can examine what a report client really sent. The owner makes a Worker, moves it to the
 * thread and drives it through calls posted to that thread's event loop. The Worker collects bytes
 * per socket until a request is whole, answers, then hands it to record(), which stores it under
 * m_lock and wakes waitForRequests(). Readers get copies taken under the same lock, and
 * envelopes() parses the stored bodies when asked.
 */
#include "LoopbackReportServer.h"

#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>

#include <atomic>

namespace kestrin::testing {

// Payloads are cut out by the stated length and not by line, so they may hold newlines themselves.
// For example, an item header with length 5 that ends at offset 40 gives the payload at offsets 41
// to 45. A header line with nothing after it parses to an envelope without items.
std::optional<ReceivedEnvelope> ReceivedEnvelope::parse(const QByteArray& bytes)
{
    ReceivedEnvelope envelope;
    qsizetype at = bytes.indexOf('\n');
    if (at < 0)
        return std::nullopt;
    envelope.header = QJsonDocument::fromJson(bytes.left(at)).object();
    ++at;
    while (at < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', at);
        if (end < 0)
            return std::nullopt;
        EnvelopeItem item;
        item.header = QJsonDocument::fromJson(bytes.mid(at, end - at)).object();
        // A missing length, or an item header that isn't JSON, yields -1 and so refuses the whole
        // envelope.
        const qsizetype length = item.header.value(QStringLiteral("length")).toInteger(-1);
        if (length < 0 || end + 1 + length > bytes.size())
            return std::nullopt;
        item.payload = bytes.mid(end + 1, length);
        envelope.items.push_back(item);
        at = end + 1 + length;
        // The newline after a payload isn't counted in its length, and the last item may go
        // without it.
        if (at < bytes.size() && bytes[at] == '\n')
            ++at;
    }
    return envelope;
}

// Takes the first item of type "event". The result is an empty object when there is none, so
// lookups on it give empty values instead of failing.
QJsonObject ReceivedEnvelope::event() const
{
    for (const EnvelopeItem& item : items) {
        if (item.header.value(QStringLiteral("type")) == QStringLiteral("event"))
            return QJsonDocument::fromJson(item.payload).object();
    }
    return {};
}

std::optional<EnvelopeItem> ReceivedEnvelope::attachment() const
{
    for (const EnvelopeItem& item : items) {
        if (item.header.value(QStringLiteral("type")) == QStringLiteral("attachment"))
            return item;
    }
    return std::nullopt;
}

class LoopbackReportServer::Worker : public QObject {
public:
    explicit Worker(LoopbackReportServer& owner)
        : m_owner(owner)
    {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection())
                serve(socket);
        });
    }

    quint16 listen(quint16 port)
    {
        m_server.listen(QHostAddress::LocalHost, port);
        return m_server.serverPort();
    }
    void close() { m_server.close(); }
    std::atomic<int> status{200};

private:
    void serve(QTcpSocket* socket)
    {
        auto buffer = std::make_shared<QByteArray>();
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket, buffer] {
            *buffer += socket->readAll();
            const qsizetype headerEnd = buffer->indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            ReceivedRequest request;
            const QList<QByteArray> lines = buffer->left(headerEnd).split('\n');
            const QList<QByteArray> first = lines.first().trimmed().split(' ');
            request.method = first.value(0);
            request.path = first.value(1);
            for (qsizetype i = 1; i < lines.size(); ++i) {
                const qsizetype colon = lines[i].indexOf(':');
                if (colon > 0)
                    request.headers.insert(lines[i].left(colon).trimmed().toLower(), lines[i].mid(colon + 1).trimmed());
            }
            const qsizetype length = request.headers.value("content-length").toLongLong();
            // The 4 is the blank line's "\r\n\r\n". With headerEnd at 100 and a length of 50,
            // nothing happens until 154 bytes are in; each readyRead parses the header again from
            // the start. Without a content-length the length is 0 and the body empty.
            if (buffer->size() < headerEnd + 4 + length)
                return;
            request.body = buffer->mid(headerEnd + 4, length);
            // Bytes that arrive later must not complete the same request a second time.
            buffer->clear();
            const int answer = status.load();
            socket->write("HTTP/1.1 " + QByteArray::number(answer) + " X\r\nContent-Type: application/json\r\n"
                          "Content-Length: 2\r\nConnection: close\r\n\r\n{}");
            socket->disconnectFromHost();
            // Requests answered with another status leave no trace in requests(), so that list
            // holds accepted deliveries only.
            if (answer >= 200 && answer < 300)
                m_owner.record(std::move(request));
        });
    }

    LoopbackReportServer& m_owner;
    // A child of the Worker, so that moveToThread() takes it along.
    QTcpServer m_server{this};
};

LoopbackReportServer::LoopbackReportServer()
{
    m_thread.start();
    m_worker = new Worker(*this);
    m_worker->moveToThread(&m_thread);
    resume();
}

LoopbackReportServer::~LoopbackReportServer()
{
    // The Worker must be deleted on the thread its sockets live on. Only then does the loop quit,
    // and the wait below keeps m_lock and m_requests alive until no record() can run.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] {
        delete worker;
        QThread::currentThread()->quit();
    });
    m_thread.wait();
}

QString LoopbackReportServer::dsn() const
{
    return QStringLiteral("http://testkey@127.0.0.1:%1/42").arg(m_port);
}

void LoopbackReportServer::stop()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->close(); }, Qt::BlockingQueuedConnection);
}

void LoopbackReportServer::resume()
{
    quint16 port = 0;
    // The first call passes 0 and lets the system choose a free port; later calls ask for that
    // same port, which keeps dsn() valid across stop() and resume(). The call blocks because it
    // writes to a local variable.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, wanted = m_port, &port] { port = worker->listen(wanted); },
                              Qt::BlockingQueuedConnection);
    if (port == 0)
        qFatal("LoopbackReportServer: cannot listen on 127.0.0.1");
    m_port = port;
}

void LoopbackReportServer::setStatus(int status)
{
    m_worker->status = status;
}

void LoopbackReportServer::record(ReceivedRequest request)
{
    {
        const std::lock_guard lock(m_lock);
        m_requests.push_back(std::move(request));
    }
    m_arrived.notify_all();
}

std::vector<ReceivedRequest> LoopbackReportServer::requests() const
{
    const std::lock_guard lock(m_lock);
    return m_requests;
}

std::vector<ReceivedEnvelope> LoopbackReportServer::envelopes() const
{
    std::vector<ReceivedEnvelope> result;
    for (const ReceivedRequest& request : requests()) {
        if (auto envelope = ReceivedEnvelope::parse(request.body))
            result.push_back(*envelope);
    }
    return result;
}

// Counts all requests since construction, not new ones since the call, so it returns at once when
// enough are already there.
bool LoopbackReportServer::waitForRequests(std::size_t count, std::chrono::milliseconds timeout) const
{
    std::unique_lock lock(m_lock);
    return m_arrived.wait_for(lock, timeout, [&] { return m_requests.size() >= count; });
}

} // namespace kestrin::testing

#include "Quillmere/SingleInstance.h"

#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <optional>

namespace quillmere {

namespace {

constexpr qsizetype maxRequest = 1 << 20;
// Taken at a time: a request fits in the first read, and the running instance does not hold
// a mebibyte for each of its waiting connections.
constexpr qsizetype readSize = 64 * 1024;
const QByteArray answer = QByteArrayLiteral("ok\n");
// Connections the system queues for the running instance until it takes them.
constexpr int backlog = 50;

QByteArray request(const QList<QUrl>& documents)
{
    QJsonArray list;
    for (const QUrl& url : documents)
        list.append(url.toString(QUrl::FullyEncoded));
    return QJsonDocument(QJsonObject{{QStringLiteral("open"), list}}).toJson(QJsonDocument::Compact) + '\n';
}

std::optional<QList<QUrl>> documents(const QByteArray& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(line);
    if (!document.isObject() || !document.object().value(QStringLiteral("open")).isArray())
        return std::nullopt;
    QList<QUrl> urls;
    for (const QJsonValue& value : document.object().value(QStringLiteral("open")).toArray()) {
        const QUrl url(value.toString(), QUrl::StrictMode);
        if (url.isValid() && !url.isEmpty())
            urls.append(url);
    }
    return urls;
}

} // namespace

// One later start's connection until its request line is complete.
class SingleInstance::Connection {
public:
    enum class Progress { incomplete, complete, lost };

    explicit Connection(UnixSocket socket)
        : m_socket(std::move(socket)),
          m_readable(m_socket.descriptor(), QSocketNotifier::Read)
    {
        m_expiry.setSingleShot(true);
    }

    QSocketNotifier& readable() { return m_readable; }
    QTimer& expiry() { return m_expiry; }
    const UnixSocket& socket() const { return m_socket; }

    // Takes what has arrived. Lost: the peer ended the stream or failed before a whole
    // line, or sent more than a request may hold without one.
    Progress read()
    {
        while (!line()) {
            if (m_received.size() >= maxRequest)
                return Progress::lost;
            const UnixSocket::Received received = m_socket.receive(std::min(readSize, maxRequest - m_received.size()));
            if (received.ended || received.error)
                return Progress::lost;
            if (received.bytes.isEmpty())
                return Progress::incomplete;
            m_received += received.bytes;
        }
        return Progress::complete;
    }

    // The request without its newline, once complete.
    std::optional<QByteArray> line() const
    {
        const qsizetype end = m_received.indexOf('\n');
        return end < 0 ? std::nullopt : std::optional(m_received.first(end));
    }

private:
    UnixSocket m_socket;
    // Declared after the socket: it stops watching before the descriptor closes.
    QSocketNotifier m_readable;
    QTimer m_expiry;
    QByteArray m_received;
};

SingleInstance::SingleInstance(QString serverPath, QObject* parent) : SingleInstance(std::move(serverPath), Limits(), parent)
{ }

SingleInstance::SingleInstance(QString serverPath, Limits limits, QObject* parent)
    : QObject(parent),
      m_path(std::move(serverPath)),
      m_limits(limits)
{ }

SingleInstance::~SingleInstance() = default;

QString SingleInstance::standardServerPath()
{
    const QString folder = tarnwick::AppFolders::current().temporaryRoot();
    if (!tarnwick::AppFolders::makePrivateFolder(folder))
        return {};
    return QDir(folder).filePath(QStringLiteral("brackwen.socket"));
}

SingleInstance::Start SingleInstance::start(const QList<QUrl>& documents, std::chrono::milliseconds timeout)
{
    if (m_path.isEmpty()) {
        tarnwick::AppLog{}.warn(QStringLiteral("No private folder for the one-instance socket: later starts run beside this one"));
        return Start::first;
    }
    // Two starts at the same moment: the one that loses the race to listen hands over.
    std::error_code error;
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (handOver(documents, timeout)) {
        case HandOver::taken:
            return Start::handedOver;
        case HandOver::noAnswer:
            return Start::noAnswer;
        case HandOver::nobody:
            break;
        }
        error = listen();
        if (!error)
            return Start::first;
        if (error != std::errc::address_in_use)
            break;
    }
    tarnwick::AppLog{}.warn(QStringLiteral("Cannot listen for later starts: ") + tarnwick::AppLog::describe(error));
    return Start::first;
}

SingleInstance::HandOver SingleInstance::handOver(const QList<QUrl>& documents, std::chrono::milliseconds timeout) const
{
    const SocketResult connection = UnixSocket::connect(QFile::encodeName(m_path), QDeadlineTimer(timeout));
    if (connection.error) {
        // A socket file that nobody listens on is what a crashed instance left behind.
        if (connection.error == std::errc::connection_refused)
            QFile::remove(m_path);
        return connection.error == std::errc::timed_out ? HandOver::noAnswer : HandOver::nobody;
    }
    const QDeadlineTimer deadline(timeout);
    if (connection.socket.sendAll(request(documents), deadline))
        return HandOver::noAnswer;
    return connection.socket.receiveLine(answer.size(), deadline) == answer ? HandOver::taken : HandOver::noAnswer;
}

std::error_code SingleInstance::listen()
{
    if (const std::error_code error = m_server.listen(QFile::encodeName(m_path), backlog))
        return error;
    m_incoming = std::make_unique<QSocketNotifier>(m_server.descriptor(), QSocketNotifier::Read);
    connect(m_incoming.get(), &QSocketNotifier::activated, this, &SingleInstance::accept);
    return {};
}

// The server cannot take connections any more (out of descriptors): later starts find no
// socket file and run beside this one instead of waiting for an answer.
void SingleInstance::stopListening()
{
    m_incoming.reset();
    m_server.close();
}

// Whatever connects is held only briefly and only a few at a time: idle connections must
// neither pile up without end nor keep a real start from being heard.
void SingleInstance::accept()
{
    // At most a queue's worth at a time, so that a flood of connections cannot hold the loop.
    for (int taken = 0; taken < backlog; ++taken) {
        SocketResult accepted = m_server.accept();
        if (accepted.error) {
            tarnwick::AppLog{}.warn(QStringLiteral("Stopped listening for later starts: ")
                                    + tarnwick::AppLog::describe(accepted.error));
            stopListening();
            return;
        }
        if (!accepted.socket.isValid())
            return;
        // A start that waits has just connected; the connections before it are the idle ones.
        while (!m_waiting.empty() && qsizetype(m_waiting.size()) >= m_limits.connections)
            m_waiting.erase(m_waiting.begin());
        Connection* connection = m_waiting.emplace_back(std::make_unique<Connection>(std::move(accepted.socket))).get();
        connect(&connection->readable(), &QSocketNotifier::activated, this, [this, connection] { read(connection); });
        connect(&connection->expiry(), &QTimer::timeout, this, [this, connection] { drop(connection); });
        connection->expiry().start(m_limits.request);
        read(connection);
    }
}

void SingleInstance::read(Connection* connection)
{
    switch (connection->read()) {
    case Connection::Progress::incomplete:
        return;
    case Connection::Progress::lost:
        drop(connection);
        return;
    case Connection::Progress::complete:
        break;
    }
    const std::optional<QList<QUrl>> urls = documents(*connection->line());
    if (!urls) {
        tarnwick::AppLog{}.warn(QStringLiteral("A later start sent a request that cannot be read"));
        drop(connection);
        return;
    }
    // Answered and closed before the request is acted on, so that the later start exits at
    // once. Never waits: one that does not read must not stall this loop; one that has
    // stopped waiting for the answer has made its request all the same.
    [[maybe_unused]] const std::error_code unanswered = take(connection)->socket().sendAll(answer, QDeadlineTimer(0));
    emit requested(*urls);
}

std::unique_ptr<SingleInstance::Connection> SingleInstance::take(Connection* connection)
{
    const auto found = std::find_if(m_waiting.begin(), m_waiting.end(), [connection](const auto& waiting) {
        return waiting.get() == connection;
    });
    if (found == m_waiting.end())
        return nullptr;
    std::unique_ptr<Connection> taken = std::move(*found);
    m_waiting.erase(found);
    return taken;
}

void SingleInstance::drop(Connection* connection)
{
    take(connection);
}

} // namespace quillmere

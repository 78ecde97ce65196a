#include "Quillmere/SingleInstance.h"

#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QTimer>

namespace quillmere {

namespace {

constexpr qint64 maxRequest = 1 << 20;
const QByteArray answer = QByteArrayLiteral("ok\n");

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

SingleInstance::SingleInstance(QString serverPath, QObject* parent) : SingleInstance(std::move(serverPath), Limits(), parent)
{ }

SingleInstance::SingleInstance(QString serverPath, Limits limits, QObject* parent)
    : QObject(parent),
      m_path(std::move(serverPath)),
      m_limits(limits)
{
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &SingleInstance::accept);
}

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
    for (int attempt = 0; attempt < 2; ++attempt) {
        switch (handOver(documents, timeout)) {
        case HandOver::taken:
            return Start::handedOver;
        case HandOver::noAnswer:
            return Start::noAnswer;
        case HandOver::nobody:
            break;
        }
        if (m_server.listen(m_path))
            return Start::first;
        if (m_server.serverError() != QAbstractSocket::AddressInUseError)
            break;
    }
    tarnwick::AppLog{}.warn(QStringLiteral("Cannot listen for later starts: ") + m_server.errorString());
    return Start::first;
}

SingleInstance::HandOver SingleInstance::handOver(const QList<QUrl>& documents, std::chrono::milliseconds timeout) const
{
    QLocalSocket socket;
    socket.connectToServer(m_path);
    if (!socket.waitForConnected(int(timeout.count()))) {
        // A socket file that nobody listens on is what a crashed instance left behind.
        if (socket.error() == QLocalSocket::ConnectionRefusedError)
            QLocalServer::removeServer(m_path);
        return socket.error() == QLocalSocket::SocketTimeoutError ? HandOver::noAnswer : HandOver::nobody;
    }
    socket.write(request(documents));
    const QDeadlineTimer deadline(timeout);
    while (socket.bytesToWrite() > 0 && !deadline.hasExpired())
        socket.waitForBytesWritten(int(deadline.remainingTime()));
    QByteArray reply;
    while (!reply.contains('\n') && !deadline.hasExpired()) {
        if (!socket.waitForReadyRead(int(deadline.remainingTime())))
            break;
        reply += socket.readAll();
    }
    return reply == answer ? HandOver::taken : HandOver::noAnswer;
}

// Whatever connects is held only briefly and only a few at a time: idle connections must
// neither pile up without end nor keep a real start from being heard.
void SingleInstance::accept()
{
    while (QLocalSocket* socket = m_server.nextPendingConnection()) {
        // A start that waits has just connected; the connections before it are the idle ones.
        while (!m_waiting.isEmpty() && m_waiting.size() >= m_limits.connections)
            drop(m_waiting.constFirst());
        m_waiting.append(socket);
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QObject::destroyed, this, [this, socket] { m_waiting.removeOne(socket); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { read(socket); });
        QTimer::singleShot(m_limits.request, socket, [this, socket] {
            if (m_waiting.contains(socket))
                drop(socket);
        });
        read(socket);
    }
}

void SingleInstance::read(QLocalSocket* socket)
{
    if (!m_waiting.contains(socket))
        return;
    if (!socket->canReadLine()) {
        if (socket->bytesAvailable() > maxRequest)
            drop(socket);
        return;
    }
    const std::optional<QList<QUrl>> urls = documents(socket->readLine(maxRequest));
    if (!urls) {
        tarnwick::AppLog{}.warn(QStringLiteral("A later start sent a request that cannot be read"));
        drop(socket);
        return;
    }
    m_waiting.removeOne(socket);
    socket->write(answer);
    socket->disconnectFromServer();
    emit requested(*urls);
}

void SingleInstance::drop(QLocalSocket* socket)
{
    m_waiting.removeOne(socket);
    socket->abort();
    socket->deleteLater();
}

} // namespace quillmere

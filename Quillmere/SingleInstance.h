#pragma once

#include "Quillmere/UnixSocket.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace quillmere {

// One Brackwen per user: the first start listens on a local socket in the user's private
// runtime folder (without one, in the application's cache folder, which no other user can
// make first); a later start hands its files (none: "open yourself again") to it and exits
// before it touches anything the running one owns. Main thread.
class SingleInstance final : public QObject {
    Q_OBJECT

public:
    enum class Start {
        // This is the running instance now: requests of later starts arrive as requested().
        first,
        // A running instance took the request; this one exits.
        handedOver,
        // Another instance holds the socket but did not take the request in time.
        noAnswer,
    };

    static constexpr std::chrono::milliseconds standardTimeout{5000};

    // What the running instance grants later starts: a start sends its request at once, so
    // a connection that stays silent is no start, and a few at a time are plenty.
    struct Limits {
        // Connections waiting for their request at once; the oldest makes room for a new one.
        qsizetype connections = 8;
        // A connection whose request is not complete by then is dropped.
        std::chrono::milliseconds request{1000};
    };

    explicit SingleInstance(QString serverPath = standardServerPath(), QObject* parent = nullptr);
    SingleInstance(QString serverPath, Limits limits, QObject* parent = nullptr);
    ~SingleInstance() override;

    // "brackwen.socket" in the application's private temporary folder; empty when that
    // folder is not this user's alone (a link, or made by someone else), since another
    // user could then listen in our place and read the files we hand over.
    static QString standardServerPath();

    // Without a server path every start is a first one.
    Start start(const QList<QUrl>& documents, std::chrono::milliseconds timeout = standardTimeout);

signals:
    // Empty when the user merely started Brackwen again.
    void requested(const QList<QUrl>& documents);

private:
    enum class HandOver { taken, nobody, noAnswer };

    class Connection;

    HandOver handOver(const QList<QUrl>& documents, std::chrono::milliseconds timeout) const;
    std::error_code listen();
    void stopListening();
    void accept();
    void read(Connection* connection);
    std::unique_ptr<Connection> take(Connection* connection);
    void drop(Connection* connection);

    QString m_path;
    Limits m_limits;
    UnixServer m_server;
    // Goes before the socket it watches.
    std::unique_ptr<QSocketNotifier> m_incoming;
    // The connections that have not made their request yet, oldest first.
    std::vector<std::unique_ptr<Connection>> m_waiting;
};

} // namespace quillmere

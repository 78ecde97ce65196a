#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QString>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace kestrin::testing {

struct EnvelopeItem {
    QJsonObject header;
    QByteArray payload;
};

// An envelope as the server reads it: a header line, then items of the stated lengths.
struct ReceivedEnvelope {
    QJsonObject header;
    std::vector<EnvelopeItem> items;

    // Nothing when the lengths or the JSON do not add up.
    static std::optional<ReceivedEnvelope> parse(const QByteArray& bytes);
    QJsonObject event() const;
    std::optional<EnvelopeItem> attachment() const;
};

struct ReceivedRequest {
    QByteArray method;
    QByteArray path;
    QMap<QByteArray, QByteArray> headers; // names in lower case
    QByteArray body;
};

// A plain-HTTP report server on 127.0.0.1, running on a thread of its own so that the
// test's main thread may block (a flush, a child process) while it answers.
class LoopbackReportServer {
public:
    LoopbackReportServer();
    ~LoopbackReportServer();

    quint16 port() const { return m_port; }
    QString dsn() const;
    // Refuses connections from now on / listens again on the same port.
    void stop();
    void resume();
    void setStatus(int status);

    std::vector<ReceivedRequest> requests() const;
    std::vector<ReceivedEnvelope> envelopes() const;
    bool waitForRequests(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(20)) const;

private:
    class Worker;
    friend class Worker;
    void record(ReceivedRequest request);

    QThread m_thread;
    Worker* m_worker;
    quint16 m_port = 0;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_arrived;
    std::vector<ReceivedRequest> m_requests;
};

} // namespace kestrin::testing

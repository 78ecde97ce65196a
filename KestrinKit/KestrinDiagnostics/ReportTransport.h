#pragma once

#include "KestrinKit/KestrinDiagnostics/Dsn.h"

#include <QThread>

#include <chrono>

namespace kestrin {

class ReportQueue;

// Sends the queue's envelopes to the endpoint from a thread of its own, oldest first,
// one at a time. A send that fails for a reason that may pass (no connection, the
// server busy or failing) keeps the envelope and ends the round: it is tried again at
// the next delivery or flush. An envelope the server refuses for good is dropped.
class ReportTransport {
public:
    ReportTransport(const Dsn& dsn, ReportQueue& queue, const QString& clientName);
    ~ReportTransport();
    ReportTransport(const ReportTransport&) = delete;
    ReportTransport& operator=(const ReportTransport&) = delete;

    // Starts a delivery round unless one runs; returns at once. Any thread.
    void deliverSoon();
    // Runs a round and waits for it, at most `timeout`. True when the queue was emptied
    // and every envelope reached the server. Any thread but the transport's own.
    bool flush(std::chrono::milliseconds timeout);

private:
    class Worker;

    QThread m_thread;
    Worker* m_worker;
};

} // namespace kestrin

#include "KestrinKit/KestrinDiagnostics/ReportTransport.h"

#include "KestrinKit/KestrinDiagnostics/Envelope.h"
#include "KestrinKit/KestrinDiagnostics/ReportNetwork.h"
#include "KestrinKit/KestrinDiagnostics/ReportQueue.h"

#include <functional>
#include <future>
#include <memory>
#include <vector>

namespace kestrin {

namespace {

constexpr std::chrono::milliseconds kTransferTimeout{30000};

enum class Outcome { delivered, refused, failed };

// `status` 0: no answer came.
Outcome outcomeOf(int status)
{
    if (status >= 200 && status < 300)
        return Outcome::delivered;
    // Too many requests and server faults pass; other client errors never will.
    if (status >= 400 && status < 500 && status != 408 && status != 429)
        return Outcome::refused;
    return Outcome::failed;
}

} // namespace

class ReportTransport::Worker : public QObject {
public:
    using Waiter = std::function<void(bool)>;

    Worker(const Dsn& dsn, ReportQueue& queue, const QString& clientName)
        : m_url(dsn.envelopeUrl())
        , m_auth(dsn.authHeader(clientName))
        , m_userAgent(clientName.toUtf8())
        , m_queue(queue)
    {
    }

    void deliver(Waiter waiter)
    {
        if (waiter)
            m_waiters.push_back(std::move(waiter));
        if (m_busy)
            return;
        m_busy = true;
        m_roundFailed = false;
        sendNext();
    }

private:
    void sendNext()
    {
        const auto item = m_queue.oldest();
        if (!item) {
            finishRound();
            return;
        }
        if (!Envelope::isWellFormed(item->envelope)) {
            // Damaged on disk (cut short, overwritten): no report to deliver, and a server
            // that answered it with a fault would hold up everything behind it.
            dropAndGoOn(*item, false);
            return;
        }
        if (!network()) {
            // The envelope stays for a later round, as when the server cannot be reached.
            m_roundFailed = true;
            finishRound();
            return;
        }
        const ReportPost post{m_url,
                              {{QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-sentry-envelope")},
                               {QByteArrayLiteral("User-Agent"), m_userAgent},
                               {QByteArrayLiteral("X-Sentry-Auth"), m_auth}},
                              item->envelope,
                              kTransferTimeout};
        m_plugin->post(*m_network, post, this, [this, item = *item](int status) {
            switch (outcomeOf(status)) {
            case Outcome::delivered:
                dropAndGoOn(item, false);
                return;
            case Outcome::refused:
                dropAndGoOn(item, true);
                return;
            case Outcome::failed:
                m_roundFailed = true;
                finishRound();
                return;
            }
        });
    }

    // Made at the first send: a process without reports to send never loads QtNetwork.
    QObject* network()
    {
        if (m_network)
            return m_network;
        const auto& opened = FeaturePlugin::shared<ReportNetworkPlugin>();
        if (const auto* plugin = std::get_if<const ReportNetworkPlugin*>(&opened)) {
            m_plugin = *plugin;
            m_network = m_plugin->makeManager(this);
        }
        return m_network;
    }

    // An envelope that cannot be removed would come back as the oldest again and again.
    void dropAndGoOn(const ReportQueue::Item& item, bool failed)
    {
        m_roundFailed = m_roundFailed || failed;
        if (!m_queue.remove(item)) {
            m_roundFailed = true;
            finishRound();
            return;
        }
        sendNext();
    }

    void finishRound()
    {
        m_busy = false;
        const bool delivered = !m_roundFailed && m_queue.count() == 0;
        for (const Waiter& waiter : std::exchange(m_waiters, {}))
            waiter(delivered);
    }

    const QUrl m_url;
    const QByteArray m_auth;
    const QByteArray m_userAgent;
    ReportQueue& m_queue;
    const ReportNetworkPlugin* m_plugin = nullptr;
    QObject* m_network = nullptr;
    std::vector<Waiter> m_waiters;
    bool m_busy = false;
    bool m_roundFailed = false;
};

ReportTransport::ReportTransport(const Dsn& dsn, ReportQueue& queue, const QString& clientName)
    : m_worker(new Worker(dsn, queue, clientName))
{
    m_thread.setObjectName(QStringLiteral("kestrinkit.reports"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

ReportTransport::~ReportTransport()
{
    // The worker and its network objects belong to the thread: end them there.
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] {
        delete worker;
        QThread::currentThread()->quit();
    });
    m_thread.wait();
}

void ReportTransport::deliverSoon()
{
    QMetaObject::invokeMethod(m_worker, [worker = m_worker] { worker->deliver({}); });
}

bool ReportTransport::flush(std::chrono::milliseconds timeout)
{
    auto promise = std::make_shared<std::promise<bool>>();
    std::future<bool> result = promise->get_future();
    QMetaObject::invokeMethod(m_worker, [worker = m_worker, promise] {
        worker->deliver([promise](bool delivered) { promise->set_value(delivered); });
    });
    return result.wait_for(timeout) == std::future_status::ready && result.get();
}

} // namespace kestrin

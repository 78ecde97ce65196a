/*
 * Runs one GET on the event loop and returns either the whole body or one error. Signal handlers
 * watch redirects, size and time while the coroutine waits for the reply to finish; they share a
 * result object in which the first failure is kept. A failing handler records its reason and
 * aborts the reply, which finishes it and wakes the coroutine. The coroutine then looks at the
 * recorded reason before Qt's own error, because an abort shows up there as a mere cancellation.
 */
#include "KestrinKit/KestrinUpdates/UpdateTransfer.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QTimer>

#include <QCoro/QCoroSignal>

#include <memory>

namespace kestrin {

namespace {

// The coroutine can resume from inside a signal of the object it owns, where a plain delete would
// destroy the sender during its own emission.
struct DeleteLater {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

bool isLoopback(const QString& host)
{
    if (host.compare(u"localhost", Qt::CaseInsensitive) == 0)
        return true;
    // Only a literal address parses. Any other host name gives a null address and is refused
    // without a DNS lookup.
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

bool UpdateTransfer::isAllowed(const QUrl& url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == u"https" || (scheme == u"http" && isLoopback(url.host()));
}

QCoro::Task<UpdateTransfer::Result> UpdateTransfer::get(QNetworkAccessManager& network, QUrl url, Limits limits)
{
    // User name and password are cut from the address before it goes into the error, which ends up
    // in the log.
    if (!isAllowed(url))
        co_return Result{{}, UpdateError{UpdateError::Kind::insecureAddress, url.toString(QUrl::RemoveUserInfo)}};

    QNetworkRequest request(url);
    // Under this policy Qt holds each redirect until redirectAllowed() is emitted, which gives the
    // handler below the chance to refuse it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.maxRedirects);
    // Bypasses caches, so a new release is not hidden by a stored feed.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setHeader(QNetworkRequest::UserAgentHeader, QStringLiteral("Brackwen update check"));
    std::unique_ptr<QNetworkReply, DeleteLater> reply(network.get(request));
    QNetworkReply* raw = reply.get();
    // Qt's HTTP thread otherwise reads all it is sent into memory until the abort reaches it.
    raw->setReadBufferSize(64 * 1024);

    auto result = std::make_shared<Result>();
    auto fail = [raw, result](UpdateError error) {
        // Set before abort(), which can emit finished at once and resume the coroutine. A later
        // failure does not replace the first reason.
        if (!result->error)
            result->error = std::move(error);
        raw->abort();
    };

    // The connections below go with `context`. It is deleted later, never inside one of its
    // own timers' signals, which can end the transfer and so this frame.
    std::unique_ptr<QObject, DeleteLater> context(new QObject);
    auto* stall = new QTimer(context.get());
    stall->setSingleShot(true);
    stall->setInterval(limits.stallTimeout);
    // Started once and not restarted by incoming data, so a server that trickles bytes cannot keep
    // the transfer open by resetting the stall timer.
    auto* total = new QTimer(context.get());
    total->setSingleShot(true);
    total->setInterval(limits.totalTimeout);
    QObject::connect(stall, &QTimer::timeout, context.get(), [fail, url] {
        fail({UpdateError::Kind::timedOut, url.host()});
    });
    QObject::connect(total, &QTimer::timeout, context.get(), [fail, url] {
        fail({UpdateError::Kind::timedOut, url.host()});
    });

    // Counted here as well: a loop is ended as soon as it comes back to an address.
    auto visited = std::make_shared<QList<QUrl>>(QList<QUrl>{url});
    QObject::connect(raw, &QNetworkReply::redirected, context.get(), [raw, fail, visited, limits](const QUrl& target) {
        if (!isAllowed(target)) {
            fail({UpdateError::Kind::insecureAddress, target.toString(QUrl::RemoveUserInfo)});
            return;
        }
        // The list starts with the first address, so its size is one more than the redirects
        // followed. With a limit of 3, the third redirect sees size 3 and passes, the fourth sees
        // 4 and fails.
        if (visited->contains(target) || visited->size() > limits.maxRedirects) {
            fail({UpdateError::Kind::tooManyRedirects, target.host()});
            return;
        }
        visited->append(target);
        emit raw->redirectAllowed();
    });
    QObject::connect(raw, &QNetworkReply::metaDataChanged, context.get(), [raw, fail, stall, limits] {
        stall->start();
        const QVariant length = raw->header(QNetworkRequest::ContentLengthHeader);
        // Ends an oversized transfer on its announced length, before the body is read. A server
        // may leave the length out, so the bytes are counted as well.
        if (length.isValid() && length.toLongLong() > limits.maxBytes)
            fail({UpdateError::Kind::tooLarge, QString::number(length.toLongLong()) + QStringLiteral(" bytes")});
    });
    QObject::connect(raw, &QNetworkReply::readyRead, context.get(), [raw, fail, result, stall, limits] {
        stall->start();
        // Data that still arrives after a failure is not collected.
        if (result->error)
            return;
        result->body += raw->readAll();
        if (result->body.size() > limits.maxBytes) {
            result->body.clear();
            fail({UpdateError::Kind::tooLarge, QStringLiteral("over ") + QString::number(limits.maxBytes) + QStringLiteral(" bytes")});
        }
    });

    stall->start();
    total->start();
    // A reply that has already finished would not emit the signal again, and the wait would not
    // end.
    if (!raw->isFinished())
        co_await qCoro(raw, &QNetworkReply::finished);
    stall->stop();
    total->stop();
    // From here on no handler may touch the result, which is about to be moved out.
    QObject::disconnect(raw, nullptr, context.get(), nullptr);

    if (result->error) {
        result->body.clear();
        co_return std::move(*result);
    }
    if (raw->error() == QNetworkReply::TooManyRedirectsError) {
        co_return Result{{}, UpdateError{UpdateError::Kind::tooManyRedirects, url.host()}};
    }
    if (raw->error() != QNetworkReply::NoError) {
        co_return Result{{}, UpdateError{UpdateError::Kind::network, raw->errorString()}};
    }
    const int status = raw->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Other success codes count as failures too, for instance 204 with no content or 206 with only
    // a part.
    if (status != 200)
        co_return Result{{}, UpdateError{UpdateError::Kind::network, QStringLiteral("HTTP ") + QString::number(status)}};
    // Takes what was still buffered when the reply finished, so the size has to be checked once
    // more.
    result->body += raw->readAll();
    if (result->body.size() > limits.maxBytes)
        co_return Result{{}, UpdateError{UpdateError::Kind::tooLarge, QString::number(result->body.size())}};
    co_return std::move(*result);
}

} // namespace kestrin

#pragma once

#include "KestrinKit/KestrinUpdates/UpdateError.h"

#include <QByteArray>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;

namespace kestrin {

// One GET of the feed or a package, with the limits that keep a hostile or broken server
// from hanging or flooding the application: HTTPS only (plain HTTP to this machine alone),
// also after each of a few redirects; at most `maxBytes`; aborted when no byte arrives for
// `stallTimeout` or the whole transfer takes longer than `totalTimeout`. It runs on the
// event loop of the calling thread and never blocks it. The code is in the module
// brackwen-network (UpdateNetworkPlugin), with QtNetwork.
class UpdateTransfer {
public:
    UpdateTransfer() = delete;

    struct Limits {
        qint64 maxBytes = 0;
        std::chrono::milliseconds stallTimeout{30'000};
        std::chrono::milliseconds totalTimeout{600'000};
        int maxRedirects = 3;
    };

    struct Result {
        QByteArray body;
        std::optional<UpdateError> error;
    };

    // HTTPS, or HTTP to a loopback address.
    static bool isAllowed(const QUrl& url);
    static QCoro::Task<Result> get(QNetworkAccessManager& network, QUrl url, Limits limits);
};

} // namespace kestrin

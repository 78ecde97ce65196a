#pragma once

#include "KestrinKit/KestrinUpdates/UpdateError.h"
#include "KestrinKit/KestrinUpdates/UpdateOffer.h"
#include "KestrinKit/KestrinUpdates/UpdateTransfer.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace kestrin {

// One check: reads the feed, picks the newest version above the running one, downloads
// its package and keeps it only when its Ed25519 signature is valid under the key. The
// package is verified and written off the main thread; nothing here waits on the network.
class UpdateCheck {
public:
    UpdateCheck() = delete;

    struct Settings {
        QUrl feed;
        // The raw 32-byte public key.
        QByteArray publicKey;
        QString currentVersion;
        // Where verified packages are kept (made 0700 when missing).
        QString downloadFolder;
        UpdateTransfer::Limits feedLimits{.maxBytes = 1 << 20};
        UpdateTransfer::Limits packageLimits{.maxBytes = qint64(512) << 20};
    };

    struct Outcome {
        // Set when a newer version was found and verified; neither set: up to date.
        std::optional<UpdateOffer> offer;
        std::optional<UpdateError> error;
    };

    // One GET with its limits (UpdateTransfer::get()).
    using Fetch = std::function<QCoro::Task<UpdateTransfer::Result>(QUrl url, UpdateTransfer::Limits limits)>;

    static QCoro::Task<Outcome> run(Fetch fetch, Settings settings);
    // The package's file name: the last part of its address when it is a plain name, else
    // one made of the version.
    static QString packageFileName(const FeedItem& item);
};

} // namespace kestrin

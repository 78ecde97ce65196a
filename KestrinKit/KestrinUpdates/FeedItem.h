#pragma once

#include <QString>
#include <QUrl>

namespace kestrin {

// One release announced by the update feed.
struct FeedItem {
    QString version;
    QString title;
    // The news of the release: the item's description, HTML or plain text.
    QString notes;
    QUrl packageUrl;
    // The declared size of the package; 0 when not given.
    qint64 length = 0;
    // Base64 of the package's 64-byte Ed25519 signature.
    QString signature;

    bool operator==(const FeedItem&) const = default;
};

} // namespace kestrin

#pragma once

#include "KestrinKit/KestrinUpdates/FeedItem.h"
#include "KestrinKit/KestrinUpdates/UpdateError.h"

#include <QByteArray>
#include <QList>

#include <optional>

namespace kestrin {

// The update feed: RSS 2.0 whose items each carry an enclosure with the package's address,
// its version and its signature in the updates namespace:
//
//   <rss version="2.0" xmlns:brackwen="https://fenwold.org/xml/brackwen-updates">
//     <channel><item>
//       <title>Brackwen 1.2</title><description>What changed…</description>
//       <enclosure url="https://…/brackwen_1.2_amd64.deb" length="123" type="application/vnd.debian.binary-package"
//                  brackwen:version="1.2" brackwen:edSignature="base64…"/>
//     </item></channel>
//   </rss>
//
// Items without a version string or a package address are skipped, as in any RSS reader.
class UpdateFeed {
public:
    UpdateFeed() = delete;

    static inline const QString xmlNamespace = QStringLiteral("https://fenwold.org/xml/brackwen-updates");

    struct Parsed {
        QList<FeedItem> items;
        std::optional<UpdateError> error;
    };

    // Not well-formed XML, no RSS root or a document type declaration (entities are not
    // expanded from feeds): an unreadable feed.
    static Parsed parse(const QByteArray& bytes);
    // The newest item whose version is higher than the running one; none when no item is.
    static std::optional<FeedItem> newest(const QList<FeedItem>& items, const QString& currentVersion);
};

} // namespace kestrin

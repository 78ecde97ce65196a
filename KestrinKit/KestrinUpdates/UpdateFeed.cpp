/*
 * Reads the RSS update feed into items and picks the one to offer. The parser walks the XML as a
 * stream, insists on an rss root and hands each item element to a helper that consumes it up to
 * its end tag. Items that cannot be used are dropped one at a time, but an XML error anywhere
 * discards the whole list. Choosing the newest is a separate step that relies on the versions
 * having been validated here.
 */
#include "KestrinKit/KestrinUpdates/UpdateFeed.h"

#include "KestrinKit/KestrinChangelog/Version.h"

#include <QXmlStreamReader>

namespace kestrin {

namespace {

// More releases than any feed lists; the rest of a longer one is read but not kept.
constexpr qsizetype maxItems = 1000;

UpdateError unreadable(const QString& detail)
{
    return UpdateError{UpdateError::Kind::unreadableFeed, detail};
}

FeedItem readItem(QXmlStreamReader& xml)
{
    FeedItem item;
    // Stops at the item's end tag or on an XML error. Every branch must consume its element
    // completely, or the loop would take that element's end for the item's.
    while (xml.readNextStartElement()) {
        const QStringView name = xml.name();
        if (xml.namespaceUri().isEmpty() && name == u"title") {
            item.title = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (xml.namespaceUri().isEmpty() && name == u"description") {
            item.notes = xml.readElementText(QXmlStreamReader::IncludeChildElements).trimmed();
        } else if (xml.namespaceUri().isEmpty() && name == u"enclosure") {
            const QXmlStreamAttributes attributes = xml.attributes();
            // Strict mode makes a malformed address invalid instead of repairing it, and parse()
            // then drops the item.
            item.packageUrl = QUrl(attributes.value(QStringLiteral("url")).toString().trimmed(), QUrl::StrictMode);
            // A missing or non-numeric length becomes 0, which the download takes as "not stated".
            item.length = attributes.value(QStringLiteral("length")).toLongLong();
            // Looked up by namespace address, so the feed may bind it to another prefix. A second
            // enclosure in the same item overwrites the first.
            item.version = attributes.value(UpdateFeed::xmlNamespace, QStringLiteral("version")).toString().trimmed();
            item.signature = attributes.value(UpdateFeed::xmlNamespace, QStringLiteral("edSignature")).toString().trimmed();
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    return item;
}

} // namespace

UpdateFeed::Parsed UpdateFeed::parse(const QByteArray& bytes)
{
    QXmlStreamReader xml(bytes);
    xml.setNamespaceProcessing(true);
    Parsed parsed;
    bool sawRoot = false;
    while (!xml.atEnd()) {
        const QXmlStreamReader::TokenType token = xml.readNext();
        // Ends the parse before any element is read, as the declaration comes ahead of the root.
        if (token == QXmlStreamReader::DTD)
            return {{}, unreadable(QStringLiteral("document type declaration"))};
        if (token != QXmlStreamReader::StartElement)
            continue;
        if (!sawRoot) {
            if (xml.name() != u"rss")
                return {{}, unreadable(QStringLiteral("root element ") + xml.name().toString())};
            sawRoot = true;
            continue;
        }
        // Matches at any depth below the root; the channel element itself is not checked.
        if (xml.name() != u"item" || !xml.namespaceUri().isEmpty())
            continue;
        FeedItem item = readItem(xml);
        if (item.version.isEmpty() || !Version::isVersion(item.version) || !item.packageUrl.isValid()
            || item.packageUrl.isEmpty())
            continue;
        // Items past the limit are still parsed, so broken XML after them makes the feed
        // unreadable too.
        if (parsed.items.size() < maxItems)
            parsed.items.append(std::move(item));
    }
    // Checked after the loop because readItem() also stops quietly on an error; a half-read item
    // goes with the rest.
    if (xml.hasError())
        return {{}, unreadable(xml.errorString())};
    if (!sawRoot)
        return {{}, unreadable(QStringLiteral("empty"))};
    return parsed;
}

std::optional<FeedItem> UpdateFeed::newest(const QList<FeedItem>& items, const QString& currentVersion)
{
    std::optional<FeedItem> best;
    for (const FeedItem& item : items) {
        if (Version::compare(item.version, currentVersion) <= 0)
            continue;
        // Strictly greater, so of two items with the same version the first in the feed wins.
        // Running 1.2 with 1.3, 1.2 and 1.4 listed gives 1.4.
        if (!best || Version::compare(item.version, best->version) > 0)
            best = item;
    }
    return best;
}

} // namespace kestrin

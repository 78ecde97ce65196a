/*
 * Checks the two halves of feed handling: parse() turns bytes into items or an error, and newest()
 * picks the item to offer against the running version. Feeds that should be readable are built
 * with feedXml, so they have the same shape as those used with real signatures. The version cases
 * build their items directly and need no XML.
 */
#include "KestrinKit/KestrinUpdates/UpdateFeed.h"

#include "SignedPackage.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

using testing::FeedEntry;
using testing::feedXml;

TEST(UpdateFeed, ReadsItemsWithTheirPackageVersionAndSignature)
{
    // The signature is compared as the text that stood in the feed; parsing neither decodes nor
    // verifies it.
    const QByteArray xml = feedXml({{QStringLiteral("1.2"), QStringLiteral("https://example.org/brackwen_1.2.deb"),
                                     QStringLiteral("c2ln"), QStringLiteral("<b>News</b> & more"), 42}});
    const UpdateFeed::Parsed parsed = UpdateFeed::parse(xml);
    ASSERT_FALSE(parsed.error);
    ASSERT_EQ(parsed.items.size(), 1);
    const FeedItem expected{QStringLiteral("1.2"), QStringLiteral("Brackwen 1.2"), QStringLiteral("<b>News</b> & more"),
                            QUrl(QStringLiteral("https://example.org/brackwen_1.2.deb")), 42, QStringLiteral("c2ln")};
    EXPECT_EQ(parsed.items.first(), expected);
}

TEST(UpdateFeed, RefusesWhatIsNoFeed)
{
    // Every case must give unreadableFeed and no items, including a feed cut off inside an item
    // and one that declares its own entities. The binary case passes its length, 11, because its
    // first byte is a NUL that would otherwise end the string at once.
    const std::pair<const char*, QByteArray> cases[] = {
        {"empty", QByteArray()},
        {"binary", QByteArray("\x00\xff\x13\x37garbage", 11)},
        {"not rss", QByteArray("<html><body>login</body></html>")},
        {"unclosed", QByteArray("<rss><channel><item>")},
        {"entities declared", QByteArray("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaa\">]><rss>&a;</rss>")},
    };
    for (const auto& [name, bytes] : cases) {
        const UpdateFeed::Parsed parsed = UpdateFeed::parse(bytes);
        ASSERT_TRUE(parsed.error) << name;
        EXPECT_EQ(parsed.error->kind, UpdateError::Kind::unreadableFeed) << name;
        EXPECT_TRUE(parsed.items.isEmpty()) << name;
    }
}

TEST(UpdateFeed, SkipsItemsWithoutAVersionOrPackage)
{
    // The first three entries lack a numeric version, any version and a package address in turn.
    // They are skipped without failing the feed, so 1.4 still comes through.
    const QByteArray xml = feedXml({{QStringLiteral("1.2-beta"), QStringLiteral("https://x/a.deb"), QStringLiteral("s")},
                                    {QStringLiteral(""), QStringLiteral("https://x/b.deb"), QStringLiteral("s")},
                                    {QStringLiteral("1.3"), QStringLiteral(""), QStringLiteral("s")},
                                    {QStringLiteral("1.4"), QStringLiteral("https://x/d.deb"), QStringLiteral("s")}});
    const UpdateFeed::Parsed parsed = UpdateFeed::parse(xml);
    ASSERT_EQ(parsed.items.size(), 1);
    EXPECT_EQ(parsed.items.first().version, QStringLiteral("1.4"));
}

TEST(UpdateFeed, OffersOnlyAVersionNewerThanTheRunningOne)
{
    QList<FeedItem> items;
    // Out of order on purpose, so that taking the first or last item would fail. Parts compare as
    // numbers: 1.10 is newer than 1.9, and 1.10.0 equals 1.10, so neither of those two running
    // versions is offered anything.
    for (const char* version : {"1.2", "1.10", "1.9", "0.9"})
        items.append(FeedItem{QString::fromLatin1(version), {}, {}, QUrl(QStringLiteral("https://x/p")), 0, {}});
    const std::pair<const char*, std::optional<QString>> cases[] = {
        {"1.0", QStringLiteral("1.10")},
        {"1.9.5", QStringLiteral("1.10")},
        {"1.10", std::nullopt},
        {"1.10.0", std::nullopt},
        {"2", std::nullopt},
    };
    for (const auto& [current, expected] : cases) {
        const std::optional<FeedItem> newest = UpdateFeed::newest(items, QString::fromLatin1(current));
        EXPECT_EQ(newest ? std::optional<QString>(newest->version) : std::nullopt, expected) << current;
    }
}

} // namespace
} // namespace kestrin

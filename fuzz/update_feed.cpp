// The update feed from the network: any bytes give either an error or items, every item
// with a version string and a package address, and the newest above a version is newer
// than it and than every other item.

#include "fuzz/support/FuzzSupport.h"

#include "KestrinKit/KestrinChangelog/Version.h"
#include "KestrinKit/KestrinUpdates/UpdateFeed.h"

using namespace kestrin;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    const UpdateFeed::Parsed parsed = UpdateFeed::parse(bytes);
    if (parsed.error) {
        FUZZ_CHECK(parsed.items.isEmpty());
        FUZZ_CHECK(parsed.error->kind == UpdateError::Kind::unreadableFeed);
        return 0;
    }
    for (const FeedItem& item : parsed.items) {
        FUZZ_CHECK(Version::isVersion(item.version));
        FUZZ_CHECK(item.packageUrl.isValid() && !item.packageUrl.isEmpty());
    }
    for (const char* running : {"0", "1.2", "99999"}) {
        const QString current = QString::fromLatin1(running);
        const std::optional<FeedItem> newest = UpdateFeed::newest(parsed.items, current);
        if (!newest) {
            for (const FeedItem& item : parsed.items)
                FUZZ_CHECK(Version::compare(item.version, current) <= 0);
            continue;
        }
        FUZZ_CHECK(Version::compare(newest->version, current) > 0);
        for (const FeedItem& item : parsed.items)
            FUZZ_CHECK(Version::compare(item.version, newest->version) <= 0);
    }
    return 0;
}

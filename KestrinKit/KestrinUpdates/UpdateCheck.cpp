/*
 * Takes one update check from the feed address to a signed package on disk. The coroutine fetches
 * and parses the feed, picks the newest item, fetches its package through the same callback and
 * hands the bytes to a worker thread, which checks the signature before it writes. A step that
 * fails ends the check with its own error, while finding nothing newer ends it with an empty
 * outcome.
 */
#include "KestrinKit/KestrinUpdates/UpdateCheck.h"

#include "KestrinKit/KestrinUpdates/UpdateFeed.h"
#include "KestrinKit/KestrinUpdates/UpdateSignature.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace kestrin {

namespace {

struct Stored {
    QString path;
    std::optional<UpdateError> error;
};

// Any thread: verifies the package and writes it only when the signature holds.
Stored verifyAndStore(const QByteArray& package, const FeedItem& item, const QByteArray& key, const QString& folder)
{
    // Checked on the bytes in memory, so a package with a bad signature leaves neither a file nor
    // a new folder behind.
    if (!UpdateSignature::verify(package, item.signature, key))
        return {{}, UpdateError{UpdateError::Kind::badSignature, item.packageUrl.fileName()}};
    if (!QDir().mkpath(folder))
        return {{}, UpdateError{UpdateError::Kind::notSaved, folder}};
    // A folder that already existed is narrowed to its owner too; mkpath() succeeds on it without
    // touching its permissions.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString path = QDir(folder).filePath(UpdateCheck::packageFileName(item));
    // QSaveFile writes to a temporary file and renames it on commit, so a failed or short write
    // leaves no partial package under this name.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(package) != package.size() || !file.commit())
        return {{}, UpdateError{UpdateError::Kind::notSaved, file.errorString()}};
    return {path, std::nullopt};
}

} // namespace

QString UpdateCheck::packageFileName(const FeedItem& item)
{
    const QString name = item.packageUrl.fileName();
    // The name comes from the feed and must stay one visible file inside the folder. For version
    // 1.2, ".hidden.deb" is turned down and becomes "brackwen-1.2.package".
    const bool plain = !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') && !name.contains(u'\\')
        && !name.startsWith(u'.');
    if (plain)
        return name;
    return QStringLiteral("brackwen-") + item.version + QStringLiteral(".package");
}

QCoro::Task<UpdateCheck::Outcome> UpdateCheck::run(Fetch fetch, Settings settings)
{
    auto fetching = fetch(settings.feed, settings.feedLimits);
    const UpdateTransfer::Result feed = co_await fetching;
    if (feed.error)
        co_return Outcome{std::nullopt, feed.error};
    const UpdateFeed::Parsed parsed = UpdateFeed::parse(feed.body);
    if (parsed.error)
        co_return Outcome{std::nullopt, parsed.error};
    const std::optional<FeedItem> newest = UpdateFeed::newest(parsed.items, settings.currentVersion);
    if (!newest)
        co_return Outcome{};
    // Refused before the download, as a package without a signature could not be accepted anyway.
    if (newest->signature.isEmpty())
        co_return Outcome{std::nullopt, UpdateError{UpdateError::Kind::missingSignature, newest->version}};

    UpdateTransfer::Limits packageLimits = settings.packageLimits;
    // The feed's length can only lower the cap: under the default 512 MiB, a length of 5000 allows
    // 5000 bytes and one of 600 MiB still allows 512 MiB. A length of zero or less is ignored.
    if (newest->length > 0)
        packageLimits.maxBytes = std::min(packageLimits.maxBytes, newest->length);
    auto downloading = fetch(newest->packageUrl, packageLimits);
    const UpdateTransfer::Result package = co_await downloading;
    if (package.error)
        co_return Outcome{std::nullopt, package.error};

    // The worker gets its own copies and does not lean on this coroutine's frame.
    const FeedItem item = *newest;
    const QByteArray key = settings.publicKey;
    const QString folder = settings.downloadFolder;
    const QByteArray bytes = package.body;
    // Made outside the co_await: g++ 12 destroys a lambda's captures twice when it is a
    // temporary of the awaited expression.
    QFuture<Stored> storing = QtConcurrent::run([bytes, item, key, folder] { return verifyAndStore(bytes, item, key, folder); });
    const Stored stored = co_await storing;
    if (stored.error)
        co_return Outcome{std::nullopt, stored.error};
    co_return Outcome{UpdateOffer{item, stored.path}, std::nullopt};
}

} // namespace kestrin

/*
 * Fakes of the history library and the desktop for the history tests, with a helper that builds
 * capture items. A listing is a coroutine that suspends on a promise kept in a vector, so a test
 * chooses when and in which order listings return. The file operations finish without waiting and
 * give results that are set through public fields or fixed here. Many note their arguments in
 * lists that a test reads afterwards.
 */
#pragma once

#include "Tarnwick/History/HistoryLibrary.h"
#include "Tarnwick/QuickAccess/CardDesktop.h"

#include <QFuture>
#include <QHash>
#include <QPromise>
#include <QTimeZone>
#include <QUuid>

#include <QCoro/QCoroFuture>

#include <memory>
#include <vector>

namespace tarnwick::testing {

// Each call draws a new random id, so items with equal dates still differ and have their own path.
// The date is ISO text, where a trailing Z means UTC; std::nullopt as the app leaves the item
// without that name.
inline CaptureItem historyItem(const QString& date, const QString& mode = QStringLiteral("area"),
                               std::optional<QString> app = QStringLiteral("Files"))
{
    CaptureItem item;
    item.record.id = QUuid::createUuid();
    item.record.date = QDateTime::fromString(date, Qt::ISODate);
    item.record.mode = mode;
    item.record.pixelWidth = 800;
    item.record.pixelHeight = 600;
    item.record.appName = std::move(app);
    item.historyURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/") + item.record.id.toString() + QStringLiteral("/capture.png"));
    return item;
}

// Each listing waits until the test answers it; removals fail for the ids told.
class FakeHistoryLibrary final : public HistoryLibrary {
public:
    QCoro::Task<QList<CaptureItem>> history() override
    {
        auto promise = std::make_shared<QPromise<QList<CaptureItem>>>();
        promise->start();
        // Kept before the coroutine suspends, so a test can answer as soon as the call has been
        // made. Entries stay after their answer, which keeps indexes stable.
        listings.push_back(promise);
        QFuture<QList<CaptureItem>> future = promise->future();
        co_return co_await future;
    }
    // The newest captures: `glimpse` at once, or, while `holdGlimpses`, when the test answers.
    QCoro::Task<QList<CaptureItem>> latestHistory() override
    {
        if (!holdGlimpses)
            co_return glimpse;
        auto promise = std::make_shared<QPromise<QList<CaptureItem>>>();
        promise->start();
        glimpses.push_back(promise);
        QFuture<QList<CaptureItem>> future = promise->future();
        co_return co_await future;
    }
    // The index counts held glimpses only, since one answered at once adds no promise.
    void answerGlimpse(size_t index, const QList<CaptureItem>& items)
    {
        glimpses.at(index)->addResult(items);
        glimpses.at(index)->finish();
    }
    // Answers the listing at `index` (in the order asked).
    void answer(size_t index, const QList<CaptureItem>& items)
    {
        // The result goes in before finish, which completes the future and lets the waiting
        // coroutine return it.
        listings.at(index)->addResult(items);
        listings.at(index)->finish();
    }
    // Needs a listing asked for before: with none, size() - 1 wraps around and at() throws.
    void answerLast(const QList<CaptureItem>& items) { answer(listings.size() - 1, items); }

    QCoro::Task<MaybeError> removeFromHistory(CaptureItem item) override
    {
        // Noted before the failure check, so removed lists attempts, failed ones included.
        removed.append(item.id());
        if (failingRemovals.contains(item.id()))
            co_return CaptureError::writeFailed(QStringLiteral("trash"));
        co_return std::nullopt;
    }
    QCoro::Task<MaybeError> copy(CaptureItem item) override
    {
        copied.append(item.id());
        co_return MaybeError(copyFailure);
    }
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item) override
    {
        // The item is a copy: the caller gets it back with its saved path, while listings already
        // answered stay as they were.
        item.record.savedFile = savedPath;
        saved.append(item.id());
        co_return item;
    }
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl file) override
    {
        item.record.savedFile = file.toLocalFile();
        // Only the chosen file is noted, and in savedAs, so a test can tell this overload from the
        // one above.
        savedAs.append(file);
        co_return item;
    }
    QCoro::Task<CaptureResult<QUrl>> shareableFile(CaptureItem item) override
    {
        co_return QUrl::fromLocalFile(QStringLiteral("/tmp/share/") + item.id().toString());
    }
    QCoro::Task<MaybeError> exportGIF(CaptureItem, QUrl file) override
    {
        gifs.append(file);
        co_return std::nullopt;
    }
    QString suggestedFileName(const CaptureItem&) const override { return QStringLiteral("Recording 2026-12-13 at 10.15.00.mp4"); }
    QString saveFolder() const override { return QStringLiteral("/home/user/Pictures"); }

    std::vector<std::shared_ptr<QPromise<QList<CaptureItem>>>> listings;
    QList<CaptureItem> glimpse;
    bool holdGlimpses = false;
    std::vector<std::shared_ptr<QPromise<QList<CaptureItem>>>> glimpses;
    QList<QUuid> removed;
    QSet<QUuid> failingRemovals;
    QList<QUuid> copied;
    MaybeError copyFailure;
    QList<QUuid> saved;
    QList<QUrl> savedAs;
    QList<QUrl> gifs;
    QString savedPath = QStringLiteral("/home/user/Pictures/new.png");
};

class FakeDesktop final : public CardDesktop {
public:
    std::optional<kestrin::PlatformError> reveal(const QUrl& file) override
    {
        revealed.append(file);
        return std::nullopt;
    }
    std::optional<kestrin::PlatformError> open(const QUrl& file) override
    {
        opened.append(file);
        return openFailure;
    }
    QCoro::Task<std::optional<kestrin::PlatformError>> open(QUrl, Application) override { co_return std::nullopt; }
    QList<Application> applications(const std::optional<QUrl>&, bool) override { return {}; }
    QCoro::Task<std::optional<QUrl>> saveLocation(QString name, QString folder, QStringList mimeTypes) override
    {
        // The question is noted before the answer; chosen stays empty unless a test sets it, which
        // answers with no location.
        asked.append({name, folder, mimeTypes});
        co_return std::optional<QUrl>(chosen);
    }

    struct Question {
        QString name;
        QString folder;
        QStringList types;
    };
    QList<QUrl> revealed;
    QList<QUrl> opened;
    // What open() answers: an opener that fails, as with no video player installed.
    std::optional<kestrin::PlatformError> openFailure;
    QList<Question> asked;
    std::optional<QUrl> chosen;
};

} // namespace tarnwick::testing

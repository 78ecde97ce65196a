// Listing the history and taking captures out of it.

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"

#include "Tarnwick/Platform/Storage/SettingsStore.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <array>
#include <vector>

namespace tarnwick {

namespace {

// Newest first; for equal dates the id whose upper-case text is greater first. The text of
// a UUID orders as its sixteen bytes do, which are compared instead of making the texts.
QList<CaptureItem> newestFirst(const QList<HistoryEntry>& entries)
{
    struct Key {
        qint64 date;
        QByteArray id;
        qsizetype index;
    };
    std::vector<Key> keys;
    keys.reserve(size_t(entries.size()));
    for (qsizetype i = 0; i < entries.size(); ++i)
        keys.push_back({entries[i].record.date.toMSecsSinceEpoch(), entries[i].record.id.toRfc4122(), i});
    std::stable_sort(keys.begin(), keys.end(), [](const Key& a, const Key& b) {
        if (a.date != b.date)
            return a.date > b.date;
        return a.id > b.id;
    });
    QList<CaptureItem> items;
    items.reserve(entries.size());
    for (const Key& key : keys) {
        const HistoryEntry& entry = entries[key.index];
        items.append(CaptureItem{entry.record, entry.historyURL, std::nullopt, std::nullopt});
    }
    return items;
}

} // namespace

// Making and sorting the items touches nothing of the library, so it is done on the pool too.
QCoro::Task<QList<CaptureItem>> CaptureLibrary::history()
{
    QFuture<QList<CaptureItem>> listing = QtConcurrent::run([&store = m_store] { return newestFirst(store.listHistory()); });
    co_return co_await listing;
}

QCoro::Task<QList<CaptureItem>> CaptureLibrary::latestHistory()
{
    QFuture<QList<CaptureItem>> listing = QtConcurrent::run([&store = m_store] { return newestFirst(store.listLatestHistory()); });
    co_return co_await listing;
}

// A capture removed while the records were read may have been the newest: they are read again.
QCoro::Task<> CaptureLibrary::restoreLastItem()
{
    while (!m_lastItem) {
        const quint64 changes = m_historyChanges;
        QCoro::Task<QList<CaptureItem>> listing = latestHistory();
        const QList<CaptureItem> items = co_await listing;
        if (m_lastItem)
            co_return;
        if (changes != m_historyChanges)
            continue;
        if (!items.isEmpty())
            m_lastItem = items.first();
        co_return;
    }
}

QCoro::Task<int> CaptureLibrary::cleanUpHistory(QDateTime now)
{
    const std::optional<QDateTime> cutoff = m_settings.history().expiryDate(now);
    if (!cutoff)
        co_return 0;
    QFuture<int> removing = QtConcurrent::run([&store = m_store, before = *cutoff] { return store.removeHistory(before); });
    const int removed = co_await removing;
    if (removed > 0) {
        m_log.info(QStringLiteral("History clean-up removed ") + QString::number(removed) + QStringLiteral(" captures"));
        if (m_lastItem && m_lastItem->record.date < *cutoff)
            m_lastItem.reset();
        m_recentPicture.clear();
        emit historyDidChange();
    }
    co_return removed;
}

QCoro::Task<MaybeError> CaptureLibrary::removeFromHistory(CaptureItem item)
{
    removeTemporaryCopies(item);
    QFuture<MaybeError> trashing = QtConcurrent::run([&store = m_store, url = item.historyURL] {
        return Background::attempt([&] { store.trash(url, {}); });
    });
    const MaybeError failed = co_await trashing;
    if (failed)
        co_return failed;
    forget(item);
    co_return std::nullopt;
}

// The capture has left the history.
void CaptureLibrary::forget(const CaptureItem& item)
{
    if (m_lastItem && m_lastItem->id() == item.id())
        m_lastItem.reset();
    m_recentPicture.drop(item.id());
    emit historyDidChange();
}

} // namespace tarnwick

/*
 * Turns the library's listings into the filtered, searched and day-grouped lists the window shows.
 * A reload lists the captures, folds their names on the thread pool and hands both to apply(),
 * which swaps them in, drops outdated previews and prunes the selection. Changes to items, filter
 * or query only mark the grouped lists stale; days() rebuilds them at the next question, and also
 * when the zone has changed. The items and their search texts are parallel lists and must be
 * replaced together.
 */
#include "Tarnwick/History/HistoryModel.h"

#include "Tarnwick/History/HistoryLibrary.h"
#include "KestrinKit/KestrinSystem/SearchFolding.h"

#include <QHash>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

#include <algorithm>
#include <limits>

namespace tarnwick {

namespace {

// The line feed after each name keeps a match from running across two names: "ab" and "cd" give
// "ab\ncd\n", in which "bc" is not found. Missing names add nothing.
QString searchTextOf(const CaptureRecord& record)
{
    QString text;
    for (const std::optional<QString>* name : {&record.appName, &record.windowTitle, &record.sourceName}) {
        if (*name) {
            text += kestrin::SearchFolding::folded(**name);
            text += u'\n';
        }
    }
    return text;
}

// One text per item, in the same order, even when it is empty: days() looks the texts up by the
// item's index.
QList<QString> searchTextsOf(const QList<CaptureItem>& items)
{
    QList<QString> texts;
    texts.reserve(items.size());
    for (const CaptureItem& item : items)
        texts.append(searchTextOf(item.record));
    return texts;
}

using Apply = std::function<void(QList<CaptureItem>, QList<QString>)>;

// Folding thousands of names would hold up the window, so it is done on the pool too.
QCoro::Task<> listAndApply(QPointer<HistoryModel> model, QCoro::Task<QList<CaptureItem>> listing,
                           std::shared_ptr<bool> alive, Apply apply)
{
    QList<CaptureItem> items = co_await listing;
    // The model may have been destroyed during either wait, so this is checked after both before
    // anything reaches it.
    if (!*alive || !model)
        co_return;
    QFuture<QList<QString>> folding = QtConcurrent::run(searchTextsOf, items);
    QList<QString> texts = co_await folding;
    if (*alive && model)
        apply(std::move(items), std::move(texts));
}

} // namespace

HistoryModel::HistoryModel(HistoryLibrary& library, std::unique_ptr<HistoryPreviews> previews, Zone zone,
                           QObject* parent)
    : QObject(parent), m_library(library), m_previews(std::move(previews)), m_zone(std::move(zone))
{
    connect(m_previews.get(), &HistoryPreviews::previewChanged, this, &HistoryModel::previewChanged);
}

HistoryModel::~HistoryModel()
{
    *m_alive = false;
}

void HistoryModel::setFilter(HistoryFilter filter)
{
    if (filter == m_filter)
        return;
    m_filter = filter;
    emit filterChanged();
    invalidate();
}

void HistoryModel::setQuery(const QString& query)
{
    if (query == m_query)
        return;
    m_query = query;
    emit queryChanged();
    invalidate();
}

void HistoryModel::setSelection(const QSet<QUuid>& selection)
{
    if (selection == m_selection)
        return;
    m_selection = selection;
    emit selectionChanged();
}

void HistoryModel::start()
{
    if (m_observer)
        return;
    m_observer = connect(&m_library, &HistoryLibrary::historyDidChange, this, &HistoryModel::reload);
    reload();
}

// A listing already under way is not called off and is still applied when it ends, unless a newer
// reload has started.
void HistoryModel::stop()
{
    disconnect(m_observer);
    m_observer = {};
    m_previews->clear();
}

void HistoryModel::reload()
{
    const int generation = ++m_reloads;
    QPointer<HistoryModel> self(this);
    // The first time, the newest captures are shown as soon as they are read, ahead of the
    // whole history, unless the whole listing comes first.
    if (generation == 1 && m_isLoading) {
        // An empty early list is not applied, as that would end the loading state before the whole
        // history is known. Once the loading state has ended, a late early list is ignored, so it
        // cannot replace the full one.
        listAndApply(self, m_library.latestHistory(), m_alive, [self](QList<CaptureItem> items, QList<QString> texts) {
            if (self && self->m_isLoading && !items.isEmpty())
                self->apply(std::move(items), std::move(texts));
        });
    }
    listAndApply(self, m_library.history(), m_alive, [self, generation](QList<CaptureItem> items, QList<QString> texts) {
        // A newer reload started meanwhile: its result is the one that counts.
        if (self && self->m_reloads == generation)
            self->apply(std::move(items), std::move(texts));
    });
}

// Takes over a listing: previews are brought in line with it first, then the lists are swapped,
// and the signals follow once the new items are in place.
void HistoryModel::apply(QList<CaptureItem> items, QList<QString> searchText)
{
    QHash<QUuid, qsizetype> current;
    current.reserve(m_items.size());
    // Walked backwards so that, should an id occur twice, the entry left in the hash is the first
    // one in the list.
    for (qsizetype i = m_items.size() - 1; i >= 0; --i)
        current.insert(m_items[i].id(), i);

    QSet<QUuid> ids;
    ids.reserve(items.size());
    for (const CaptureItem& item : std::as_const(items)) {
        ids.insert(item.id());
        const auto old = current.constFind(item.id());
        // A changed record may mean a different picture, so its preview is dropped and will be
        // loaded anew; an unchanged one keeps its preview.
        if (old != current.cend() && !(m_items[*old].record == item.record))
            m_previews->forget(item.id());
    }
    m_previews->retain(ids);

    // Compared before the move below, which empties the incoming list.
    const bool changed = items != m_items;
    m_items = std::move(items);
    m_searchText = std::move(searchText);
    QSet<QUuid> selection = m_selection;
    selection.intersect(ids);
    if (changed) {
        emit itemsChanged();
        invalidate();
    }
    // Items no longer listed leave the selection. This comes after the swap, so that a listener
    // asking for selectedItems() gets them from the new list.
    setSelection(selection);
    // The first applied listing ends the loading state, even when it is empty and so equal to the
    // list already held.
    if (m_isLoading) {
        m_isLoading = false;
        emit loadingChanged();
    }
}

void HistoryModel::invalidate()
{
    m_stale = true;
    emit daysChanged();
}

const QList<CaptureItem>& HistoryModel::visible() const
{
    // Called for its side effect: it rebuilds m_visible together with the days when they are
    // stale.
    days();
    return m_visible;
}

// The reference is to a cache that a later call may rebuild, so it should not be kept across
// changes of the items, filter, query or zone.
const QList<HistoryDay>& HistoryModel::days() const
{
    const QTimeZone zone = m_zone();
    if (!m_stale && zone == m_daysZone)
        return m_days;
    m_stale = false;
    m_daysZone = zone;
    m_visible.clear();
    m_days.clear();
    const QString query = kestrin::SearchFolding::folded(m_query);
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const CaptureItem& item = m_items[i];
        if (!HistoryFilters::admits(m_filter, item.record))
            continue;
        if (!query.isEmpty() && !m_searchText[i].contains(query))
            continue;
        m_visible.append(item);
    }
    // The history is newest first, so a day's items mostly come together; the days are still
    // grouped by date and sorted, so a clock set back cannot split one.
    QHash<QDate, qsizetype> index;
    // Zone look-ups are slow: the offset is looked up once for each stretch between two of the
    // zone's transitions.
    qint64 from = 1;
    // An empty stretch, from 1 until 0: no time lies within it, so the first item always looks its
    // offset up.
    qint64 until = 0;
    int offset = 0;
    for (const CaptureItem& item : std::as_const(m_visible)) {
        const qint64 msecs = item.record.date.toMSecsSinceEpoch();
        if (msecs < from || msecs >= until) {
            offset = zone.offsetFromUtc(item.record.date);
            // previousTransition() looks strictly before the given time. The added millisecond
            // lets a transition at exactly the item's time count as the start of its stretch.
            const QTimeZone::OffsetData before = zone.previousTransition(item.record.date.addMSecs(1));
            const QTimeZone::OffsetData after = zone.nextTransition(item.record.date);
            from = before.atUtc.isValid() ? before.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::min();
            until = after.atUtc.isValid() ? after.atUtc.toMSecsSinceEpoch() : std::numeric_limits<qint64>::max();
        }
        // Shifting by the offset and reading the result as UTC gives the local date without
        // another zone look-up: 23:30 UTC with an offset of 3600 seconds becomes 00:30 on the next
        // day.
        const QDate date = QDateTime::fromMSecsSinceEpoch(msecs + qint64(offset) * 1000, Qt::UTC).date();
        const auto found = index.constFind(date);
        if (found == index.cend()) {
            index.insert(date, m_days.size());
            m_days.append(HistoryDay{date, {item}});
        } else {
            m_days[*found].items.append(item);
        }
    }
    // Sorted only after the grouping, since the hash holds positions in m_days that the sort makes
    // invalid.
    std::stable_sort(m_days.begin(), m_days.end(), [](const HistoryDay& a, const HistoryDay& b) {
        return a.date > b.date;
    });
    return m_days;
}

QList<CaptureItem> HistoryModel::selectedItems() const
{
    QList<CaptureItem> selected;
    if (m_selection.isEmpty())
        return selected;
    // Walks the items rather than the selection, because a set has no order and the result must
    // follow the history's.
    for (const CaptureItem& item : m_items) {
        if (m_selection.contains(item.id()))
            selected.append(item);
    }
    return selected;
}

} // namespace tarnwick

#pragma once

#include "Tarnwick/History/HistoryDay.h"
#include "Tarnwick/History/HistoryFilter.h"
#include "Tarnwick/History/HistoryPreviews.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimeZone>
#include <QUuid>

#include <functional>
#include <memory>

namespace tarnwick {

class HistoryLibrary;

// The state behind the history window: the captures as the library lists them, the filter,
// the search text, the selection and the previews. It follows the library's changes only
// while started, applies only the newest reload, and never writes to the history itself.
// Main thread.
class HistoryModel final : public QObject {
    Q_OBJECT

public:
    // Asked at each use: the user may change the system's zone while the window is open.
    using Zone = std::function<QTimeZone()>;

    explicit HistoryModel(HistoryLibrary& library, std::unique_ptr<HistoryPreviews> previews,
                          Zone zone = &QTimeZone::systemTimeZone, QObject* parent = nullptr);
    ~HistoryModel() override;

    const QList<CaptureItem>& items() const { return m_items; }
    bool isLoading() const { return m_isLoading; }
    HistoryFilter filter() const { return m_filter; }
    const QString& query() const { return m_query; }
    const QSet<QUuid>& selection() const { return m_selection; }
    bool isObserving() const { return bool(m_observer); }
    HistoryPreviews& previews() { return *m_previews; }
    const HistoryPreviews& previews() const { return *m_previews; }
    QTimeZone zone() const { return m_zone(); }

    void setFilter(HistoryFilter filter);
    void setQuery(const QString& query);
    void setSelection(const QSet<QUuid>& selection);

    // Begins following the library and reloads; nothing when already following.
    void start();
    // Stops following and drops the previews; the list, filter, query and selection stay.
    void stop();
    // One listing; only the newest one started is applied. The first also shows the newest
    // captures ahead of the rest.
    void reload();

    // The items the filter and query let through, in history order.
    const QList<CaptureItem>& visible() const;
    // The visible items by day, newest day first.
    const QList<HistoryDay>& days() const;
    // Every selected item, hidden ones too, in history order.
    QList<CaptureItem> selectedItems() const;
    void loadPreview(const CaptureItem& item) { m_previews->load(item); }

signals:
    void itemsChanged();
    void loadingChanged();
    void filterChanged();
    void queryChanged();
    void selectionChanged();
    // The visible days changed (items, filter or query).
    void daysChanged();
    void previewChanged(const QUuid& id);

private:
    void apply(QList<CaptureItem> items, QList<QString> searchText);
    void invalidate();

    HistoryLibrary& m_library;
    std::unique_ptr<HistoryPreviews> m_previews;
    Zone m_zone;
    QList<CaptureItem> m_items;
    // Per item, its app, window and source names folded for the search, joined by a line feed.
    QList<QString> m_searchText;
    bool m_isLoading = true;
    HistoryFilter m_filter = HistoryFilter::all;
    QString m_query;
    QSet<QUuid> m_selection;
    QMetaObject::Connection m_observer;
    int m_reloads = 0;
    mutable bool m_stale = true;
    mutable QList<CaptureItem> m_visible;
    mutable QList<HistoryDay> m_days;
    mutable QTimeZone m_daysZone;
    // Cleared on destruction, so that a listing finishing late applies nothing.
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace tarnwick

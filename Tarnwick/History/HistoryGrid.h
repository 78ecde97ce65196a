#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/History/HistoryDay.h"
#include "Tarnwick/History/HistoryTile.h"

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QList>
#include <QSet>
#include <QTimer>
#include <QTimeZone>
#include <QUuid>

#include <optional>

namespace tarnwick {

class HistoryModel;

// The days and their tiles in one painted, virtualised scroll area: only the tiles in view
// are painted and ask for previews, and the previews of tiles scrolled away are let go.
// The header of the day at the top stays pinned until the next one pushes it away.
// Assistive tools see every tile as a button, selected with its item, whose press opens it.
class HistoryGrid final : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr int margin = 18;
    static constexpr int sectionSpacing = 18;
    static constexpr int spacing = 12;
    static constexpr int minimumColumn = 180;
    static constexpr int maximumColumn = 260;

    explicit HistoryGrid(HistoryModel& model, QWidget* parent = nullptr);

    HistoryModel& model() const { return m_model; }
    // The zone the tiles were last grouped in. Every question about the tiles is answered from
    // that layout, the one on screen, until the next paint regroups them in the system's zone.
    QTimeZone zone() const { return m_zone; }

    // The tile under a point of the viewport.
    std::optional<CaptureItem> itemAt(const QPoint& point) const;
    // The tiles counted across the days, in their order.
    qsizetype tileCount() const;
    std::optional<qsizetype> tileIndexAt(const QPoint& point) const;
    struct Tile {
        CaptureItem item;
        QRect rect; // in the viewport
    };
    std::optional<Tile> tile(qsizetype index) const;
    // Opens the item, as a double-click on its tile does.
    void open(const CaptureItem& item) { emit openRequested(item); }
    // The tile's rectangle in the viewport; none when it is not laid out.
    std::optional<QRect> tileRect(const QUuid& id) const;
    void scrollToItem(const QUuid& id);
    // The items of the tiles in view, last painted.
    const QSet<QUuid>& shownItems() const { return m_shown; }
    int columnCount() const { return m_columns; }

signals:
    void openRequested(const CaptureItem& item);
    void menuRequested(const CaptureItem& item, const QPoint& globalPosition);
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    struct Section {
        qsizetype day;
        qsizetype first; // the index of its first tile across the days
        int top;      // in content coordinates
        int height;   // header and rows
        int rows;
    };

    void relayout();
    int headerHeight() const;
    int rowHeight() const;
    // The content rectangle of a tile.
    QRect tileContentRect(const Section& section, qsizetype index) const;
    qsizetype sectionAt(int contentY) const;
    void select(const CaptureItem& item, Qt::KeyboardModifiers modifiers);
    HistoryTile::Preview previewState(const QUuid& id) const;
    void showToolTip(const QPoint& point, const QPoint& globalPoint);

    HistoryModel& m_model;
    // The days as laid out, in the zone they were grouped in: a change of the system's zone
    // regroups them at the next paint, and until then the sections still index these.
    QList<HistoryDay> m_days;
    QTimeZone m_zone;
    QList<Section> m_sections;
    int m_columns = 1;
    int m_columnWidth = minimumColumn;
    int m_contentHeight = 0;
    int m_rowHeight = 0;
    int m_headerHeight = 0;
    HistoryTile::Symbols m_symbols;
    QSet<QUuid> m_shown;
    QTimer m_spinner;
    QElapsedTimer m_spinnerClock;
};

} // namespace tarnwick

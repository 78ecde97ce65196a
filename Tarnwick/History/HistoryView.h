#pragma once

#include <QWidget>

class QButtonGroup;
class QLabel;
class QLineEdit;
class QStackedWidget;

namespace tarnwick {

class HistoryActions;
class HistoryGrid;
class HistoryModel;

// The content of the history window: the filter and the search above, and below them the
// loading state, the empty state or the grid of days. It keeps no state of its own.
class HistoryView final : public QWidget {
    Q_OBJECT

public:
    HistoryView(HistoryModel& model, const HistoryActions& actions, QWidget* parent = nullptr);

    // "Nothing found", or the filter's "No … yet".
    static QString emptyTitle(bool searching, int filter);

    HistoryGrid& grid() { return *m_grid; }
    QLineEdit& searchField() { return *m_search; }
    QButtonGroup& filterButtons() { return *m_filters; }
    // The page shown: 0 loading, 1 empty, 2 the grid.
    int page() const;
    QString emptyText() const;

private:
    void sync();

    HistoryModel& m_model;
    const HistoryActions& m_actions;
    QButtonGroup* m_filters = nullptr;
    QLineEdit* m_search = nullptr;
    QStackedWidget* m_pages = nullptr;
    QLabel* m_emptyTitle = nullptr;
    HistoryGrid* m_grid = nullptr;
};

} // namespace tarnwick

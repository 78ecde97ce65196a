/*
 * Builds the history's page and keeps it in step with the model. Clicks and typing go to the model
 * as a filter or a query; the model's signals come back to sync(), which sets the controls and
 * picks the loading, empty or grid page. Requests from the grid go to the actions: opening takes
 * the item at hand, deleting takes the model's selection, and the menu is built for the item under
 * the pointer. The model and the actions are held by reference and must outlive the view.
 */
#include "Tarnwick/History/HistoryView.h"

#include "Tarnwick/History/HistoryActions.h"
#include "Tarnwick/History/HistoryGrid.h"
#include "Tarnwick/History/HistoryMenu.h"
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryText.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include "KestrinKit/KestrinSystem/WindowKeys.h"

#include <QButtonGroup>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace tarnwick {

// A search takes precedence over the filter, so an empty result never claims that there are no
// captures yet.
QString HistoryView::emptyTitle(bool searching, int filter)
{
    if (searching)
        return historyText("Nothing found");
    switch (HistoryFilter(filter)) {
    case HistoryFilter::all:
    case HistoryFilter::screenshots:
        return historyText("No screenshots yet");
    case HistoryFilter::recordings:
        return historyText("No recordings yet");
    case HistoryFilter::opened:
        return historyText("No opened images yet");
    }
    // Reached only by a number that matches none of the cases above.
    return {};
}

HistoryView::HistoryView(HistoryModel& model, const HistoryActions& actions, QWidget* parent)
    : QWidget(parent), m_model(model), m_actions(actions)
{
    setMinimumSize(560, 380);
    setBackgroundRole(QPalette::Window);
    setAutoFillBackground(true);

    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(12, 8, 12, 8);
    m_filters = new QButtonGroup(this);
    m_filters->setExclusive(true);
    auto* segments = new QHBoxLayout;
    segments->setSpacing(0);
    for (const HistoryFilter filter : HistoryFilters::allCases) {
        auto* button = new QToolButton(this);
        button->setText(HistoryFilters::title(filter));
        button->setCheckable(true);
        button->setAutoRaise(false);
        button->setObjectName(QStringLiteral("filter-") + HistoryFilters::rawValue(filter));
        // The filter's number is the button's id: the click handler casts it back, and sync()
        // finds the button by it.
        m_filters->addButton(button, int(filter));
        segments->addWidget(button);
    }
    m_search = new QLineEdit(this);
    m_search->setObjectName(QStringLiteral("historySearch"));
    m_search->setPlaceholderText(historyText("App or window"));
    m_search->setClearButtonEnabled(true);
    m_search->setMaximumWidth(240);
    kestrin::WindowKeys::clearOnEscape(*m_search);
    bar->addStretch(1);
    bar->addLayout(segments);
    bar->addStretch(1);
    bar->addWidget(m_search);

    m_pages = new QStackedWidget(this);
    auto* loading = new QWidget(this);
    auto* loadingLayout = new QVBoxLayout(loading);
    auto* spinner = new QProgressBar(loading);
    // An empty range makes the bar a busy indicator without a percentage.
    spinner->setRange(0, 0);
    spinner->setTextVisible(false);
    spinner->setMaximumWidth(120);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    // The order of the addWidget() calls on the stack gives the page numbers that sync() sets and
    // page() returns: this one is 0, the empty page 1 and the grid 2.
    m_pages->addWidget(loading);

    auto* empty = new QWidget(this);
    auto* emptyLayout = new QVBoxLayout(empty);
    emptyLayout->addStretch(1);
    auto* symbol = new QLabel(empty);
    // Rendered once, with the palette and pixel ratio the view has while it is being built.
    symbol->setPixmap(QPixmap::fromImage(SymbolIcon::image(QStringLiteral("photo.on.rectangle.angled"), 48,
                                                           palette().color(QPalette::PlaceholderText),
                                                           devicePixelRatioF())));
    symbol->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(symbol);
    m_emptyTitle = new QLabel(empty);
    m_emptyTitle->setObjectName(QStringLiteral("historyEmptyTitle"));
    QFont title = m_emptyTitle->font();
    title.setPointSizeF(title.pointSizeF() * 1.4);
    title.setBold(true);
    m_emptyTitle->setFont(title);
    m_emptyTitle->setAlignment(Qt::AlignCenter);
    emptyLayout->addWidget(m_emptyTitle);
    emptyLayout->addStretch(1);
    m_pages->addWidget(empty);

    m_grid = new HistoryGrid(model, this);
    m_pages->addWidget(m_grid);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(bar);
    layout->addWidget(m_pages, 1);

    // idClicked and textEdited come only from the user, not from setChecked() or setText(). sync()
    // can therefore set both controls without sending the values back to the model.
    connect(m_filters, &QButtonGroup::idClicked, this, [this](int id) { m_model.setFilter(HistoryFilter(id)); });
    connect(m_search, &QLineEdit::textEdited, this, [this](const QString& query) { m_model.setQuery(query); });
    connect(&m_model, &HistoryModel::daysChanged, this, &HistoryView::sync);
    connect(&m_model, &HistoryModel::loadingChanged, this, &HistoryView::sync);
    connect(&m_model, &HistoryModel::filterChanged, this, &HistoryView::sync);
    connect(&m_model, &HistoryModel::queryChanged, this, &HistoryView::sync);
    connect(m_grid, &HistoryGrid::openRequested, this, [this](const CaptureItem& item) { m_actions.open(item); });
    // The key acts on the whole selection, and an empty one starts no removal.
    connect(m_grid, &HistoryGrid::deleteRequested, this, [this] {
        const QList<CaptureItem> selected = m_model.selectedItems();
        if (!selected.isEmpty())
            m_actions.remove(selected);
    });
    connect(m_grid, &HistoryGrid::menuRequested, this, [this](const CaptureItem& item, const QPoint& at) {
        const std::unique_ptr<QMenu> menu = HistoryMenu::make(item, m_model, m_actions, this);
        // exec() returns once the menu is closed, and the menu is deleted right after.
        menu->exec(at);
    });
    // The signals tell only of later changes, so the model's present state has to be taken over
    // here.
    sync();
}

int HistoryView::page() const
{
    return m_pages->currentIndex();
}

QString HistoryView::emptyText() const
{
    return m_emptyTitle->text();
}

void HistoryView::sync()
{
    if (QAbstractButton* button = m_filters->button(int(m_model.filter())); button && !button->isChecked())
        button->setChecked(true);
    // Set only when it differs, since setText() moves the cursor to the end: someone typing in the
    // middle of the query would lose their place.
    if (m_search->text() != m_model.query())
        m_search->setText(m_model.query());
    // Asked before the days, so that a list still empty during a load is not shown as an empty
    // history.
    if (m_model.isLoading()) {
        m_pages->setCurrentIndex(0);
    } else if (m_model.days().isEmpty()) {
        m_emptyTitle->setText(emptyTitle(!m_model.query().isEmpty(), int(m_model.filter())));
        m_pages->setCurrentIndex(1);
    } else {
        m_pages->setCurrentIndex(2);
    }
}

} // namespace tarnwick

/*
 * Puts the sidebar beside a stack of detail widgets and keeps both in step with the navigation
 * model. Changes of the query or the current section lead to rebuild. With a blank query it shows
 * the current section's page, built on the first visit and kept in m_pages; otherwise it filters
 * the search items, narrows the sidebar to the matching sections and hands the items to a results
 * widget that lives as long as the search. Titles pass through setTitle, which stores the text and
 * leaves the writing to a deferred applyTitle.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsShell.h"

#include "KestrinKit/KestrinSettingsUI/AppHeader.h"
#include "KestrinKit/KestrinSettingsUI/Chevron.h"
#include "KestrinKit/KestrinSettingsUI/KitText.h"
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSearchResults.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSidebar.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSystem/SearchFolding.h"

#include <QAction>
#include <QEvent>
#include <QHBoxLayout>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>

namespace kestrin {

namespace {

bool isBlank(QChar c)
{
    return c == QLatin1Char(' ') || c == QLatin1Char('\t');
}

} // namespace

// The sidebar reads m_blocks and not the parameter, which has been moved from by then; this relies
// on m_blocks being declared before m_sidebar.
SettingsShell::SettingsShell(SettingsNavigation* navigation, Blocks blocks, std::optional<QString> headerSubtitle,
                             SearchItems searchItems, Detail detail, QWidget* sidebarFooter, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_blocks(std::move(blocks))
    , m_searchItems(std::move(searchItems))
    , m_detail(std::move(detail))
    , m_sidebar(new SettingsSidebar(navigation, m_blocks,
                                    headerSubtitle.value_or(kitText("Version %1").arg(AppHeader::version())), sidebarFooter))
    , m_detailStack(new QStackedWidget)
    , m_back(new QAction(this))
    , m_forward(new QAction(this))
{
    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->setChildrenCollapsible(false);
    splitter->addWidget(m_sidebar);
    splitter->addWidget(m_detailStack);
    // Only the detail column has a stretch factor above zero, so it takes the change when the
    // window is resized and the sidebar keeps its width.
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({SettingsSidebar::idealWidth, 10000});
    m_detailStack->setAutoFillBackground(true);
    m_detailStack->setBackgroundRole(QPalette::Base);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(splitter);

    const QColor glyph = SettingsStyle::primary(palette(), 0.8);
    m_back->setText(kitText("Back"));
    m_back->setToolTip(kitText("Back"));
    m_back->setIcon(Chevron::icon(Chevron::Direction::left, glyph));
    m_back->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    m_back->setShortcutContext(Qt::WindowShortcut);
    m_forward->setText(kitText("Forward"));
    m_forward->setToolTip(kitText("Forward"));
    m_forward->setIcon(Chevron::icon(Chevron::Direction::right, glyph));
    m_forward->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    m_forward->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only once its action belongs to a widget, so the shell itself holds both.
    addAction(m_back);
    addAction(m_forward);
    connect(m_back, &QAction::triggered, navigation, &SettingsNavigation::goBack);
    connect(m_forward, &QAction::triggered, navigation, &SettingsNavigation::goForward);
    const auto history = [this] {
        m_back->setEnabled(m_navigation->canGoBack());
        m_forward->setEnabled(m_navigation->canGoForward());
    };
    connect(navigation, &SettingsNavigation::historyChanged, this, history);
    // The signal reports changes only, so the first state is set by a direct call; the same goes
    // for rebuild below.
    history();

    connect(navigation, &SettingsNavigation::queryChanged, this, &SettingsShell::rebuild);
    connect(navigation, &SettingsNavigation::currentChanged, this, &SettingsShell::rebuild);
    rebuild();
}

SettingsShell::~SettingsShell() = default;

QString SettingsShell::trimmedQuery(const QString& query)
{
    qsizetype start = 0;
    qsizetype end = query.size();
    while (start < end && isBlank(query[start]))
        ++start;
    // For a query of blanks alone, start has already reached end, so this loop does not run and
    // the result is empty, which rebuild takes as no search. "  dark mode " becomes "dark mode".
    while (end > start && isBlank(query[end - 1]))
        --end;
    return query.mid(start, end - start);
}

// With a blank query this just shows the current page again, without asking for the search items.
void SettingsShell::refresh()
{
    rebuild();
}

QWidget* SettingsShell::shownDetail() const
{
    return m_detailStack->currentWidget();
}

void SettingsShell::showPage(const QString& section)
{
    // A reference into the map: the first visit inserts a null entry and the built page is stored
    // through it. The stack becomes the page's parent and so deletes it; m_pages only points to
    // it.
    QWidget*& page = m_pages[section];
    if (!page) {
        page = m_detail(section);
        m_detailStack->addWidget(page);
    }
    m_detailStack->setCurrentWidget(page);
}

void SettingsShell::rebuild()
{
    const QString query = trimmedQuery(m_navigation->query());
    if (query.isEmpty()) {
        // Browsing: no result row (and so no control of one) outlives the search.
        if (m_results) {
            // Taking a widget out of the stack does not delete it. The deletion waits for the
            // event loop, because this call may come from a click on a button inside the results.
            m_detailStack->removeWidget(m_results);
            m_results->deleteLater();
            m_results = nullptr;
        }
        m_sidebar->showOnly(std::nullopt);
        showPage(m_navigation->current());
        // If no block holds the current key, the title stays as it was.
        for (const QList<SettingsSectionInfo>& block : m_blocks)
            for (const SettingsSectionInfo& section : block)
                if (section.key == m_navigation->current())
                    setTitle(section.title);
        return;
    }

    ++m_searchItemsCalls;
    const QString folded = SearchFolding::folded(query);
    QList<SettingsSearchItem> found;
    QSet<QString> sectionsFound;
    // The returned list lives until the loop ends and nobody else needs it, so matching items are
    // moved out. The section has to be read before the move, which may empty it.
    for (SettingsSearchItem& item : m_searchItems())
        if (item.matchesFolded(folded)) {
            sectionsFound.insert(item.section);
            found.append(std::move(item));
        }
    // The same test as in SettingsSearchResults::plan, so that the sidebar and the results name
    // the same sections.
    QSet<QString> visible;
    for (const QList<SettingsSectionInfo>& block : m_blocks)
        for (const SettingsSectionInfo& section : block)
            if (sectionsFound.contains(section.key) || SearchFolding::containsFolded(section.title, folded))
                visible.insert(section.key);
    m_sidebar->showOnly(visible);

    if (!m_results) {
        m_results = new SettingsSearchResults(m_blocks, m_navigation);
        m_detailStack->addWidget(m_results);
    }
    // Filled before it comes to the front, so when a search starts from a page the first rows are
    // laid out while still hidden.
    m_results->showResults(query, found);
    m_detailStack->setCurrentWidget(m_results);
    setTitle(kitText("Search"));
}

void SettingsShell::setTitle(const QString& title)
{
    m_title = title;
    // Written into the window later, never while the shell is being laid out.
    m_applyTitle.request();
}

// A shell that stands in no other window is its own window() and takes the title itself.
void SettingsShell::applyTitle()
{
    if (QWidget* host = window())
        host->setWindowTitle(m_title);
}

bool SettingsShell::event(QEvent* event)
{
    // Put into a window later: that window takes the title too.
    if (event->type() == QEvent::ParentChange)
        setTitle(m_title);
    return QWidget::event(event);
}

} // namespace kestrin

/*
 * Turns a query and its matching items into section groups of live rows, spread over several turns
 * of the event loop when many rows are new. showResults stores its input and calls place, which
 * leaves the page alone if plan gives the same list as last time, and otherwise walks the sections
 * and takes groups and rows from the caches m_groups and m_rows. A pass that runs out of budget
 * sets m_pending and starts a timer that calls place again. Row keys are the item's id, "#" and a
 * running number; plan, place and followSubtitles must count them alike.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsSearchResults.h"

#include "KestrinKit/KestrinSettingsUI/DividedRows.h"
#include "KestrinKit/KestrinSettingsUI/KitText.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSettingsUI/RowHint.h"
#include "KestrinKit/KestrinSettingsUI/SectionHeaderButton.h"
#include "KestrinKit/KestrinSettingsUI/SettingRow.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsPage.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSystem/SearchFolding.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace kestrin {

SettingsSearchResults::SettingsSearchResults(const QList<QList<SettingsSectionInfo>>& blocks,
                                             SettingsNavigation* navigation, QWidget* parent)
    : QWidget(parent)
    , m_navigation(navigation)
    , m_stack(new QStackedLayout(this))
    , m_page(new SettingsPage)
    , m_placeholder(new QWidget)
    , m_placeholderTitle(new QLabel)
    , m_continue(new QTimer(this))
{
    // With a zero interval the next pass comes after the events already waiting, such as
    // keystrokes. Single shot, because place starts the timer again itself while rows are missing.
    m_continue->setSingleShot(true);
    m_continue->setInterval(0);
    connect(m_continue, &QTimer::timeout, this, &SettingsSearchResults::place);

    for (const QList<SettingsSectionInfo>& block : blocks)
        m_sections.append(block);

    // Like the desktop's own "no results" pages: a headline naming the query and a hint.
    m_placeholderTitle->setFont(SettingsStyle::font(17, QFont::DemiBold));
    m_placeholderTitle->setAlignment(Qt::AlignCenter);
    m_placeholderTitle->setWordWrap(true);
    auto* hint = new RowHint(kitText("Check the spelling or try a new search."), SettingsStyle::secondary(palette()));
    hint->setFont(SettingsStyle::font(13));
    hint->setAlignment(Qt::AlignCenter);
    auto* placeholderLayout = new QVBoxLayout(m_placeholder);
    placeholderLayout->addStretch(1);
    placeholderLayout->addWidget(m_placeholderTitle);
    placeholderLayout->addWidget(hint);
    placeholderLayout->addStretch(1);
    m_placeholder->setAutoFillBackground(true);
    m_placeholder->setBackgroundRole(QPalette::Base);

    m_stack->addWidget(m_page);
    m_stack->addWidget(m_placeholder);
}

SettingsSearchResults::Group& SettingsSearchResults::group(const SettingsSectionInfo& section)
{
    // A group is made once per section key and then only hidden and shown. The returned reference
    // points into m_groups, so it must not be used after another group has been inserted.
    auto found = m_groups.find(section.key);
    if (found != m_groups.end())
        return *found;
    Group made;
    made.box = new QWidget;
    auto* layout = new QVBoxLayout(made.box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    auto* header = new SectionHeaderButton(section);
    // Key and navigation are captured by value, since the section reference need not outlive this
    // call.
    connect(header, &QAbstractButton::clicked, m_navigation,
            [navigation = m_navigation, key = section.key] { navigation->goTo(key); });
    made.header = header;
    made.card = new SettingsCard;
    layout->addWidget(header, 0, Qt::AlignLeft);
    layout->addWidget(made.card);
    return *m_groups.insert(section.key, made);
}

namespace {

// The explanation changed in place (a file-name preview follows the typing, under the field
// being typed into); false when the row gains or loses one and has to be made anew.
bool followSubtitle(SettingRow& row, const std::optional<QString>& subtitle)
{
    if (bool(row.subtitleHint()) != subtitle.has_value())
        return false;
    if (subtitle && row.subtitleHint()->text() != *subtitle)
        row.subtitleHint()->setText(*subtitle);
    return true;
}

} // namespace

SettingRow* SettingsSearchResults::row(const SettingsSearchItem& item, const QString& key)
{
    // A reference into m_rows, null for a new key, through which the new row replaces the old one.
    // Nothing may be inserted into m_rows before it is assigned. fits is asked last because it can
    // write a new subtitle into the row.
    SettingRow*& kept = m_rows[key];
    if (kept && kept->title() == item.title && fits(*kept, item, key))
        return kept;
    delete kept;
    m_madeFrom.insert(key, item.madeFrom);
    QWidget* control = nullptr;
    if (item.control) {
        control = item.control();
    } else {
        auto* show = new PillButton(kitText("Show"));
        connect(show, &QAbstractButton::clicked, m_navigation,
                [navigation = m_navigation, section = item.section] { navigation->goTo(section); });
        control = show;
    }
    kept = new SettingRow(item.title, item.subtitle, std::nullopt, control);
    return kept;
}

void SettingsSearchResults::showResults(const QString& query, const QList<SettingsSearchItem>& found)
{
    m_query = query;
    m_found = found;
    place();
}

// Each section's row keys come first, then the section's own key: two items with the id "a|Size"
// give "a|Size#0", "a|Size#1", "a". A section that matches by title alone adds just its key, and
// items of a section not in m_sections are left out.
QStringList SettingsSearchResults::plan() const
{
    const QString foldedQuery = SearchFolding::folded(m_query);
    QStringList planned;
    QHash<QString, int> seen;
    for (const SettingsSectionInfo& section : m_sections) {
        bool any = false;
        for (const SettingsSearchItem& item : m_found)
            if (item.section == section.key) {
                const QString id = item.id();
                planned.append(id + QLatin1Char('#') + QString::number(seen[id]++));
                any = true;
            }
        if (any || SearchFolding::containsFolded(section.title, foldedQuery))
            planned.append(section.key);
    }
    return planned;
}

void SettingsSearchResults::place()
{
    // A keystroke that keeps every row (a longer word that the same settings hold) changes
    // nothing on the page.
    const QStringList planned = plan();
    // An unfinished pass must go on even if the plan is the same. Before the first pass m_placed
    // holds no list, so even an empty plan differs from it and the placeholder gets shown.
    if (!m_pending && planned == m_placed && followSubtitles()) {
        // Two queries that find nothing share the same empty plan, so the headline has to take the
        // new query here.
        m_placeholderTitle->setText(kitText("No Results for “%1”").arg(m_query));
        return;
    }
    m_placed = planned;
    QElapsedTimer spent;
    spent.start();
    // Showing a row in a shown page lays the whole page out again at once, row after row;
    // with the page hidden meanwhile it is laid out once. Not while a result control has the
    // keyboard: hiding would take the focus away.
    QWidget* canvas = m_page->widget();
    const QWidget* focus = QApplication::focusWidget();
    const bool batch = canvas->isVisible() && !(focus && canvas->isAncestorOf(focus));
    if (batch)
        canvas->hide();
    int made = 0;
    // Cleared for this pass and set again by the row loop when the budget runs out; the sections
    // after that point see it and make no rows.
    m_pending = false;
    const QString foldedQuery = SearchFolding::folded(m_query);
    // The pointers lead into m_found, which must stay unchanged for the whole pass.
    QHash<QString, QList<const SettingsSearchItem*>> bySection;
    for (const SettingsSearchItem& item : std::as_const(m_found))
        bySection[item.section].append(&item);

    m_shown.clear();
    // Rows shown by the previous pass cost nothing in this one, which is how a continued search
    // gets further each time.
    const QSet<SettingRow*> shownBefore = std::exchange(m_shownRows, {});
    QSet<SettingRow*>& shownNow = m_shownRows;
    QHash<QString, int> seen;
    int position = 0;
    for (const SettingsSectionInfo& section : m_sections) {
        const auto items = bySection.value(section.key);
        const bool keep = !items.isEmpty() || SearchFolding::containsFolded(section.title, foldedQuery);
        auto existing = m_groups.find(section.key);
        if (!keep || m_pending) {
            // Not a result, or below rows still to be made.
            if (existing != m_groups.end())
                existing->box->hide();
            // Still a result, so shownSections names it before its box appears.
            if (keep)
                m_shown.append(section.key);
            continue;
        }
        Group& g = group(section);
        QList<QWidget*> rows;
        g.shown.clear();
        for (const SettingsSearchItem* item : items) {
            const QString id = item->id();
            const QString key = id + QLatin1Char('#') + QString::number(seen[id]++);
            // New to the page: a row to make, or one kept from an earlier query to show again.
            const bool isNew = !shownBefore.contains(m_rows.value(key));
            // With 20 new rows and time to spare, the first pass shows 16; the second finds those
            // in shownBefore and adds the other 4. If making them is slow, the passes add 8, 8 and
            // 4.
            if (isNew && made >= rowsAlways && (made >= rowsAtMost || spent.elapsed() > rowBudget.count())) {
                m_pending = true;
                break;
            }
            made += isNew;
            SettingRow* r = row(*item, key);
            rows.append(r);
            g.shown.append(r);
            shownNow.insert(r);
        }
        // The budget ran out before this section's first row. Its header alone would look like a
        // match by title only, so the box waits for a later pass.
        if (m_pending && rows.isEmpty()) {
            g.box->hide();
            m_shown.append(section.key);
            continue;
        }
        g.card->rows()->setRows(rows);
        // A section found by its title alone shows a header without a card.
        g.card->setVisible(!rows.isEmpty());
        // Groups stand in sidebar order, whichever was made first.
        auto* column = static_cast<QVBoxLayout*>(m_page->column()->layout());
        // Boxes before position are already placed, so this one sits further down or, when new,
        // has index -1; removing it does not shift the target. With a and c at 0 and 1, a found b
        // goes in at 1 and c is then already right at 2. Hidden boxes end up behind the shown
        // ones.
        if (column->indexOf(g.box) != position) {
            column->removeWidget(g.box);
            column->insertWidget(position, g.box);
        }
        g.box->show();
        ++position;
        m_shown.append(section.key);
    }
    if (batch)
        canvas->show();
    m_placeholderTitle->setText(kitText("No Results for “%1”").arg(m_query));
    m_stack->setCurrentWidget(m_shown.isEmpty() ? m_placeholder : static_cast<QWidget*>(m_page));
    // A new query can be done in one pass while the timer still runs for the one before; stopping
    // it spares a pass with nothing to do.
    if (m_pending)
        m_continue->start();
    else
        m_continue->stop();
}

// Rows not made yet are passed over. When this returns false, rows before the misfit may already
// have their new subtitles; the full pass that follows checks every row it places again.
bool SettingsSearchResults::followSubtitles()
{
    QHash<QString, int> seen;
    for (const SettingsSearchItem& item : std::as_const(m_found)) {
        const QString id = item.id();
        const QString key = id + QLatin1Char('#') + QString::number(seen[id]++);
        SettingRow* kept = m_rows.value(key);
        if (kept && !fits(*kept, item, key))
            return false;
    }
    return true;
}

// Although const, this can change the row: once madeFrom agrees, followSubtitle writes the new
// text into it.
bool SettingsSearchResults::fits(SettingRow& row, const SettingsSearchItem& item, const QString& key) const
{
    return m_madeFrom.value(key) == item.madeFrom && followSubtitle(row, item.subtitle);
}

QStringList SettingsSearchResults::shownSections() const
{
    return m_shown;
}

QList<SettingRow*> SettingsSearchResults::shownRows(const QString& section) const
{
    // A group hidden by a later query keeps its old list of rows, so m_shown decides first.
    if (!m_shown.contains(section))
        return {};
    return m_groups.value(section).shown;
}

QWidget* SettingsSearchResults::sectionHeader(const QString& section) const
{
    // Null also for a listed section whose group has not been made yet, while a pass is pending.
    return m_shown.contains(section) ? m_groups.value(section).header : nullptr;
}

bool SettingsSearchResults::showsPlaceholder() const
{
    return m_stack->currentWidget() == m_placeholder;
}

// The headline follows the query even while the page is in front, so this text says nothing about
// whether the placeholder is shown.
QString SettingsSearchResults::placeholderText() const
{
    return m_placeholderTitle->text();
}

} // namespace kestrin

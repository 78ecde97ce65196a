/*
 * Shows one pane of the catalog as a page of cards and keeps it in step with the store. Change
 * notices pass through schedule(), which folds a burst into one queued reread(). That reads the
 * groups again and compares their shape with the one recorded at the last build: an equal shape
 * only gets new texts, a different one goes to build(), which replaces the page, the cards and the
 * recorded shape together.
 */
#include "Tarnwick/SettingsUI/SettingsPaneView.h"

#include "KestrinKit/KestrinSettingsUI/RowHint.h"
#include "KestrinKit/KestrinSettingsUI/SettingRow.h"
#include "KestrinKit/KestrinSettingsUI/SettingsPage.h"
#include "Tarnwick/SettingsUI/SettingsGroupView.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

#include <utility>

namespace tarnwick {

SettingsPaneView::SettingsPaneView(SettingsCatalog catalog, SettingsSection section, QWidget* parent)
    : QWidget(parent), m_catalog(std::move(catalog)), m_section(section)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_catalog.follow(this, [this] { schedule(); });
    build(m_catalog.groups(m_section));
}

SettingsGroupView* SettingsPaneView::card(const QString& id) const
{
    for (SettingsGroupView* card : m_cards) {
        if (card->objectName() == id)
            return card;
    }
    return nullptr;
}

// Reduces the groups to what decides between patching and rebuilding. Texts are left out: a
// subtitle going from "A" to "B" keeps the shape, one going from none to "B" changes it.
QList<SettingsPaneView::Shape> SettingsPaneView::shapeOf(const QList<SettingsGroup>& groups)
{
    QList<Shape> shape;
    for (const SettingsGroup& group : groups) {
        Shape s{group.id(), group.footer.has_value(), {}};
        for (const SettingsRow& row : group.rows)
            s.rows.append({row.id, row.subtitle.has_value(), row.madeFrom});
        shape.append(s);
    }
    return shape;
}

void SettingsPaneView::schedule()
{
    // A control that changed the store is still in its own handler: the page changes later.
    if (std::exchange(m_scheduled, true))
        return;
    QMetaObject::invokeMethod(this, &SettingsPaneView::reread, Qt::QueuedConnection);
}

void SettingsPaneView::reread()
{
    // Cleared before the catalog is read, so a change arriving during the read queues another pass
    // instead of being lost.
    m_scheduled = false;
    const QList<SettingsGroup> groups = m_catalog.groups(m_section);
    if (shapeOf(groups) != m_shape) {
        build(groups);
        return;
    }
    // Equal shapes mean the same groups in the same order, so index i names the same card in
    // `groups` and `m_cards`.
    for (qsizetype i = 0; i < groups.size(); ++i) {
        const SettingsGroup& group = groups[i];
        if (group.footer && m_cards[i]->footer())
            m_cards[i]->footer()->setText(*group.footer);
        for (const SettingsRow& row : group.rows) {
            kestrin::SettingRow* view = m_cards[i]->row(row.id);
            if (view && row.subtitle && view->subtitleHint() && view->subtitleHint()->text() != *row.subtitle)
                view->subtitleHint()->setText(*row.subtitle);
        }
    }
}

void SettingsPaneView::build(const QList<SettingsGroup>& groups)
{
    int scroll = 0;
    if (m_page) {
        scroll = m_page->verticalScrollBar()->value();
        m_page->hide();
        // Deleted from the event loop, because reread() is public and a control of the old page
        // may still be running its handler.
        m_page->deleteLater();
    }
    m_page = new kestrin::SettingsPage;
    m_cards.clear();
    for (const SettingsGroup& group : groups) {
        auto* card = new SettingsGroupView(group);
        m_page->addWidget(card);
        m_cards.append(card);
    }
    layout()->addWidget(m_page);
    m_shape = shapeOf(groups);
    ++m_builds;
    if (scroll > 0) {
        // The scroll bar clamps a value to its range, which a page not yet laid out may lack, so
        // the position is restored on a later turn. Another build may have deleted the page by
        // then, hence the guarded pointer.
        QPointer<kestrin::SettingsPage> page(m_page);
        QMetaObject::invokeMethod(
            this,
            [page, scroll] {
                if (page)
                    page->verticalScrollBar()->setValue(scroll);
            },
            Qt::QueuedConnection);
    }
}

} // namespace tarnwick

#include "Tarnwick/Editor/Styles/Bars/ToolbarOverflow.h"

#include "Tarnwick/Editor/Styles/Bars/MenuFormAction.h"

#include <QMenu>
#include <QToolBar>
#include <QToolButton>

namespace tarnwick {

ToolbarOverflow::ToolbarOverflow(QToolBar& toolbar)
    : QObject(&toolbar)
    , m_toolbar(toolbar)
    // The toolbar's layout makes the button with the toolbar and keeps it for its life.
    , m_button(toolbar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"), Qt::FindDirectChildrenOnly))
    , m_menu(new QMenu(&toolbar))
{
    if (m_button) {
        // The layout unfolds the toolbar when a click checks the button; unchecked, a click
        // asks it to stay folded, and opens the menu here instead, from the pointer, the keys
        // or an accessibility press alike.
        m_button->setCheckable(false);
        connect(m_button, &QAbstractButton::clicked, this, &ToolbarOverflow::open);
    }
    connect(m_menu, &QMenu::aboutToHide, this, [this] {
        if (m_button)
            m_button->setDown(false);
    });
}

QList<QAction*> ToolbarOverflow::hiddenItems() const
{
    QList<QAction*> hidden;
    for (QAction* action : m_toolbar.actions()) {
        QWidget* view = m_toolbar.widgetForAction(action);
        if (action->isVisible() && qobject_cast<MenuFormAction*>(action) && view && !view->isVisibleTo(&m_toolbar))
            hidden.append(action);
    }
    return hidden;
}

void ToolbarOverflow::open()
{
    if (!m_button)
        return;
    m_menu->clear();
    m_menu->addActions(hiddenItems());
    if (m_menu->isEmpty())
        return;
    m_button->setDown(true);
    m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
}

} // namespace tarnwick

#include "Tarnwick/Editor/Styles/Bars/ToolbarOverflow.h"

#include "Tarnwick/Editor/Styles/Bars/MenuFormAction.h"

#include <QMenu>
#include <QMouseEvent>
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
    if (m_button)
        m_button->installEventFilter(this);
    m_menu->installEventFilter(this);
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
    m_menu->setAttribute(Qt::WA_NoMouseReplay, false);
    m_button->setDown(true);
    m_menu->popup(m_button->mapToGlobal(QPoint(0, m_button->height())));
}

bool ToolbarOverflow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_button) {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                open();
            return true;
        case QEvent::MouseButtonRelease:
            // Kept from the button, whose click would unfold the hidden widgets.
            return true;
        default:
            return false;
        }
    }
    if (watched == m_menu && event->type() == QEvent::MouseButtonPress && m_button) {
        // A press on the button closes the open menu; handed on, it would open it again.
        const QPoint at = static_cast<QMouseEvent*>(event)->globalPosition().toPoint();
        if (QRect(m_button->mapToGlobal(QPoint()), m_button->size()).contains(at))
            m_menu->setAttribute(Qt::WA_NoMouseReplay);
    }
    return false;
}

} // namespace tarnwick

#include "Tarnwick/Editor/Styles/Bars/MenuFormAction.h"

#include "Tarnwick/SharedUI/ClosureMenuItem.h"

#include <QToolBar>

namespace tarnwick {

MenuFormAction::MenuFormAction(const QString& title, ViewFactory view, QObject* parent)
    : QWidgetAction(parent)
    , m_view(std::move(view))
{
    setText(ClosureMenuItem::menuText(title));
}

QWidget* MenuFormAction::createWidget(QWidget* parent)
{
    // No view in a menu: there the entry stands for the item.
    if (!m_view || !qobject_cast<QToolBar*>(parent))
        return nullptr;
    return m_view(parent);
}

} // namespace tarnwick

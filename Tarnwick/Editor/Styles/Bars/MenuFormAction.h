#pragma once

#include <QWidgetAction>

#include <functional>

namespace tarnwick {

// A toolbar item with a menu form. A toolbar shows the item's view; any other container,
// such as the menu of a toolbar's overflow, shows the action itself: its own submenu when it
// has one, else a plain command.
class MenuFormAction final : public QWidgetAction {
    Q_OBJECT

public:
    using ViewFactory = std::function<QWidget*(QWidget* parent)>;

    MenuFormAction(const QString& title, ViewFactory view, QObject* parent);

protected:
    QWidget* createWidget(QWidget* parent) override;

private:
    ViewFactory m_view;
};

} // namespace tarnwick

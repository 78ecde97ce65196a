#pragma once

#include <QUuid>

#include <memory>

class QAction;
class QMenu;

namespace tarnwick {

class QuickAccessController;

// The context menu of a card: a recording's or a picture's entries, each calling the
// controller with the card's id when chosen.
namespace CardMenu {

std::unique_ptr<QMenu> make(const QUuid& id, QuickAccessController& controller);
// "Open With" and its submenu of at most twelve applications; owned by the menu.
QAction* openWithItem(const QUuid& id, QuickAccessController& controller, QMenu& menu);

} // namespace CardMenu
} // namespace tarnwick

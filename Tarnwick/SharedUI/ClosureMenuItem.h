#pragma once

#include <QString>

#include <functional>

class QAction;
class QObject;

namespace tarnwick::ClosureMenuItem {

// A menu entry that runs the closure when chosen (on the main thread, where Qt emits
// triggered). The entry keeps the closure for its own life, whoever made it; the owner
// (usually the menu it goes into) owns the entry. No shortcut. The title shows as written.
QAction* make(const QString& title, std::function<void()> action, QObject& owner);

// A title as menu text: Qt and the window manager read "&" as a mnemonic mark, so each
// one is doubled to show as itself ("Capture Area & Pin").
QString menuText(const QString& title);

} // namespace tarnwick::ClosureMenuItem

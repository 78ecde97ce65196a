#pragma once

#include <QString>

#include <functional>

class QAction;
class QObject;

namespace tarnwick::ClosureMenuItem {

// A menu entry that runs the closure when chosen (on the main thread, where Qt emits
// triggered). The entry keeps the closure for its own life, whoever made it; the owner
// (usually the menu it goes into) owns the entry. No shortcut.
QAction* make(const QString& title, std::function<void()> action, QObject& owner);

} // namespace tarnwick::ClosureMenuItem

#pragma once

#include <QMainWindow>
#include <QSize>
#include <QString>

#include <memory>
#include <optional>

namespace kestrin {

class UserDefaults;

// Makes the window around a settings-style view: the view fills it, the view's own actions
// (Back and Forward of SettingsShell) become its toolbar, and with an autosave name its
// frame is taken from the defaults under that key and kept there after every move and
// resize; without a stored frame it opens centred. Closing only hides it. The window is not
// shown yet. Main thread.
namespace SettingsWindow {

std::unique_ptr<QMainWindow> make(QWidget* root, const QString& title, QSize size, QSize minSize,
                                  const std::optional<QString>& autosaveName, UserDefaults* defaults);

} // namespace SettingsWindow

} // namespace kestrin

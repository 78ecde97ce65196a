#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace quillmere {

// The pictures of the tray icon: the application's own mark while idle, and while a
// recording runs the record (or pause) symbol with the elapsed time drawn under it, since
// a tray icon has no title beside it.
namespace TrayIcons {

// The mark "MenuBarIcon" in the colour given (it is a template, only its shape counts);
// null when the resource is missing.
QIcon idle(const QColor& color);
// The application's icon for its windows and the About pane: the mark, white on a tile.
QIcon application();
// Red record symbol, or orange pause symbol, over the elapsed time ("1:05").
QIcon recording(bool paused, const QString& elapsedText, const QColor& textColor);

inline constexpr int side = 64;

} // namespace TrayIcons

} // namespace quillmere

#pragma once

#include <QPixmap>
#include <QString>

#include <functional>

class QMimeData;
class QWidget;

namespace tarnwick {

// Dragging a capture's file out of the application (from a thumbnail card or the editor's
// drag handle) into another one. Main thread.
class FileDragging {
public:
    FileDragging() = delete;

    // Drags the file from the widget, shown as the image. Other applications may copy it;
    // the application's own windows refuse it. Returns when the drag is over; `onDrop` is
    // called when it ended in a drop.
    static void begin(const QString& path, const QPixmap& image, QWidget* source, const std::function<void()>& onDrop);

    // What the drag carries: the file as text/uri-list and, for a picture, image/png (read
    // or converted only when a target asks for it).
    static QMimeData* mimeData(const QString& path);
};

} // namespace tarnwick

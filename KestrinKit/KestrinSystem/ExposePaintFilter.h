#pragma once

#include <QObject>
#include <QPointer>
#include <QRegion>

class QGuiApplication;
class QWindow;

namespace kestrin {

// Qt 6.4 follows the Expose that first shows a widget's window with a Paint event, which
// flushes the window to the X server once more although nothing changed: for a screen-sized
// window (the selection overlay, the editor) another 33 MB copied by the server at
// 3840x2160, on the way to the first picture. A window's Paint is dropped when its widgets
// drew all of its region since the Expose (and so flushed it); never for a window that
// another client embeds, which that client may clear. Installed once, on the application.
class ExposePaintFilter final : public QObject {
    Q_OBJECT

public:
    static void install(QGuiApplication& application);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit ExposePaintFilter(QObject* parent);

    QPointer<QWindow> m_exposed;
    // What the window's widgets painted between its Expose and its first Paint, in the
    // window's coordinates.
    QRegion m_drawn;
    bool m_collecting = false;
};

} // namespace kestrin

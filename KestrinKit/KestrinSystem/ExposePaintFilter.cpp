#include "KestrinKit/KestrinSystem/ExposePaintFilter.h"

#include "KestrinKit/KestrinSystem/X11Session.h"

#include <QGuiApplication>
#include <QPaintEvent>
#include <QWidget>
#include <QWindow>

namespace kestrin {

ExposePaintFilter::ExposePaintFilter(QObject* parent) : QObject(parent) { }

void ExposePaintFilter::install(QGuiApplication& application)
{
    // Other platforms may deliver their drawing as Paint events.
    if (QGuiApplication::platformName() != QLatin1String("xcb")
        || application.findChild<ExposePaintFilter*>(QString(), Qt::FindDirectChildrenOnly))
        return;
    application.installEventFilter(new ExposePaintFilter(&application));
}

bool ExposePaintFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Expose) {
        // Only windows of widgets paint on an Expose; a QWindow of its own may paint on Paint alone.
        if (watched->isWindowType() && watched->inherits("QWidgetWindow")) {
            auto* window = static_cast<QWindow*>(watched);
            // A window that another client took into one of its own (a tray icon docked in
            // the tray) is not ours alone: the tray maps it before it shows and clears it to
            // its own background at will, so every Expose of it must be drawn.
            const bool embedded = window->flags().testFlag(Qt::BypassWindowManagerHint)
                && !X11Session::isTopLevel(xcb_window_t(window->winId()));
            m_exposed = embedded ? nullptr : window;
            m_drawn = QRegion();
            m_collecting = !embedded;
        }
    } else if (event->type() == QEvent::Paint && m_exposed) {
        const QRegion region = static_cast<QPaintEvent*>(event)->region();
        if (watched == m_exposed.data()) {
            // What the widgets draw from here on is not the Expose's: a long-lived window
            // would gather every paint of its life.
            m_collecting = false;
            return m_exposed->isExposed() && (region - m_drawn).isEmpty();
        }
        if (m_collecting && watched->isWidgetType()) {
            const auto* widget = static_cast<QWidget*>(watched);
            if (widget->window()->windowHandle() == m_exposed.data())
                m_drawn += region.translated(widget->mapTo(widget->window(), QPoint()));
        }
    }
    return QObject::eventFilter(watched, event);
}

} // namespace kestrin

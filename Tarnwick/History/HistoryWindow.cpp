/*
 * Turns move, resize and close events into signals, after the base class has handled them.
 */
#include "Tarnwick/History/HistoryWindow.h"

#include <QCloseEvent>

namespace tarnwick {

void HistoryWindow::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    // Moves that arrive while the window is hidden are not reported.
    if (isVisible())
        emit frameChanged();
}

void HistoryWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (isVisible())
        emit frameChanged();
}

void HistoryWindow::closeEvent(QCloseEvent* event)
{
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit closed();
}

} // namespace tarnwick

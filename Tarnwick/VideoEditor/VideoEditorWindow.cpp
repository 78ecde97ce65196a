/*
 * Lets a close request pass unless shouldClose refuses it, and reports accepted closes, moves and
 * resizes as signals.
 */
#include "Tarnwick/VideoEditor/VideoEditorWindow.h"

#include <QCloseEvent>

namespace tarnwick {

void VideoEditorWindow::closeNow()
{
    // close() runs closeEvent() before it returns, so the flag covers just this call.
    m_asked = true;
    close();
    m_asked = false;
}

void VideoEditorWindow::closeEvent(QCloseEvent* event)
{
    if (!m_asked && shouldClose && !shouldClose()) {
        event->ignore();
        return;
    }
    event->accept();
    emit closing();
}

void VideoEditorWindow::moveEvent(QMoveEvent*)
{
    emit frameChanged();
}

void VideoEditorWindow::resizeEvent(QResizeEvent*)
{
    emit frameChanged();
}

} // namespace tarnwick

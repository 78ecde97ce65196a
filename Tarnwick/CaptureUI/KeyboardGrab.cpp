#include "Tarnwick/CaptureUI/KeyboardGrab.h"

#include <QWidget>
#include <QWindow>

namespace tarnwick {

KeyboardGrab::KeyboardGrab(QWidget* widget)
    : m_widget(widget)
{
    m_retry.setInterval(retryStep);
    connect(&m_retry, &QTimer::timeout, this, &KeyboardGrab::attempt);
    attempt();
    if (!m_held)
        m_retry.start();
}

KeyboardGrab::~KeyboardGrab()
{
    if (m_held && m_widget)
        m_widget->releaseKeyboard();
}

void KeyboardGrab::attempt()
{
    if (!m_widget) {
        m_retry.stop();
        return;
    }
    QWindow* window = m_widget->window()->windowHandle();
    // Mapping the window can take longer than the retry time on a busy machine: the time
    // counts from its exposure.
    if (!window || !window->isExposed())
        return;
    if (!m_clock.isValid())
        m_clock.start();
    if (window->setKeyboardGrabEnabled(true)) {
        m_retry.stop();
        m_held = true;
        // Qt's own routing: every key event goes to this widget from now on.
        m_widget->grabKeyboard();
        emit held();
        return;
    }
    if (m_clock.elapsed() >= retryTime.count()) {
        m_retry.stop();
        m_log.warn(QStringLiteral("Keyboard grab failed; keys reach the overlay only while it has the focus"));
        emit failed();
    }
}

} // namespace tarnwick

#include "KestrinKit/KestrinSettingsUI/FrameAutosave.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QEvent>
#include <QWidget>

namespace kestrin {

FrameAutosave::FrameAutosave(QWidget* window, const QString& key, UserDefaults* defaults)
    : QObject(window)
    , m_window(window)
    , m_key(key)
    , m_defaults(defaults)
{
    window->installEventFilter(this);
}

bool FrameAutosave::restore()
{
    const QJsonValue stored = m_defaults->value(m_key);
    if (!stored.isString())
        return false;
    const QByteArray frame = QByteArray::fromBase64(stored.toString().toLatin1());
    return !frame.isEmpty() && m_window->restoreGeometry(frame);
}

void FrameAutosave::save()
{
    m_defaults->setValue(m_key, QString::fromLatin1(m_window->saveGeometry().toBase64()));
}

bool FrameAutosave::eventFilter(QObject* watched, QEvent* event)
{
    // Only while shown: the size set before restore() is not the user's; the last frame shown
    // is already kept when the window hides.
    if (watched == m_window && m_window->isVisible()
        && (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        save(); // the defaults write a burst of these once
    return false;
}

} // namespace kestrin

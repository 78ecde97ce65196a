/*
 * Turns key presses into the stored shortcut of one name. While recording, the keyboard is
 * grabbed, and presses pass from event() through keyPressEvent() to record(), which cancels,
 * clears, stores or keeps listening. A choice goes to the registry, whose shortcutChanged signal
 * brings recorders of that key to refresh(), so the button shows the registry's state and not a
 * copy held here. Each recording must end through finishRecording(), which gives the keyboard
 * back.
 */
#include "Tarnwick/Platform/Hotkeys/ShortcutRecorder.h"

#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/PlatformText.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QToolButton>

namespace tarnwick {

ShortcutRecorder::ShortcutRecorder(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent)
    : QWidget(parent), m_registry(registry), m_name(name), m_field(new QPushButton(this)), m_clear(new QToolButton(this))
{
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);
    layout->addWidget(m_field, 1);
    layout->addWidget(m_clear);
    m_field->setMinimumWidth(140);
    m_clear->setIcon(QIcon::fromTheme(QStringLiteral("edit-clear")));
    m_clear->setText(QStringLiteral("×"));
    m_clear->setToolTip(platformText("Clear Shortcut"));
    m_clear->setAutoRaise(true);

    connect(m_field, &QPushButton::clicked, this, &ShortcutRecorder::startRecording);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_registry.setShortcut(m_name, std::nullopt); });
    connect(&m_registry, &HotkeyRegistry::shortcutChanged, this, [this](const QString& key) {
        if (key == m_name.key)
            refresh();
    });
    refresh();
}

QString ShortcutRecorder::text() const
{
    return m_field->text();
}

void ShortcutRecorder::setEmptyText(const QString& text)
{
    m_emptyText = text;
    refresh();
}

void ShortcutRecorder::startRecording()
{
    if (m_recording)
        return;
    m_recording = true;
    setFocus(Qt::OtherFocusReason);
    // Keys reach the recorder alone meanwhile, so that no hot key or menu shortcut fires.
    grabKeyboard();
    refresh();
}

void ShortcutRecorder::cancelRecording()
{
    // Focus can be lost at any time; without this check a recorder that is not recording would
    // release a keyboard grab it does not hold.
    if (m_recording)
        finishRecording();
}

bool ShortcutRecorder::event(QEvent* event)
{
    if (m_recording) {
        // Tab, and keys that a window's shortcuts would take, belong to the recording.
        if (event->type() == QEvent::ShortcutOverride) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::KeyPress) {
            // Called directly because QWidget::event() would use Tab and Backtab to move the focus
            // before the key reached keyPressEvent().
            keyPressEvent(static_cast<QKeyEvent*>(event));
            return true;
        }
    }
    return QWidget::event(event);
}

void ShortcutRecorder::keyPressEvent(QKeyEvent* event)
{
    if (!m_recording) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    record(event);
}

void ShortcutRecorder::focusOutEvent(QFocusEvent* event)
{
    cancelRecording();
    QWidget::focusOutEvent(event);
}

void ShortcutRecorder::record(QKeyEvent* event)
{
    const Qt::KeyboardModifiers modifiers = event->modifiers() & Shortcut::chordModifiers;
    const auto key = Qt::Key(event->key());
    // Only the bare key cancels: Ctrl+Esc falls through and can be recorded as a shortcut.
    if (modifiers == Qt::NoModifier && key == Qt::Key_Escape) {
        finishRecording();
        return;
    }
    if (modifiers == Qt::NoModifier && (key == Qt::Key_Backspace || key == Qt::Key_Delete)) {
        // Recording ends before the registry changes, so a refresh caused by that change sees
        // m_recording false and shows the result, not the prompt.
        finishRecording();
        m_registry.setShortcut(m_name, std::nullopt);
        return;
    }
    // The key itself, not what it types with Shift: Alt+Shift+3 rather than Alt+Shift+#.
    const Qt::Key unmodified = m_registry.grabber().unmodifiedKey(event->nativeScanCode());
    // When the scan code yields no known key, the event's own key stands in.
    const Shortcut shortcut{unmodified != Qt::Key_unknown ? unmodified : key, modifiers};
    // Modifiers alone, or a chord that would take ordinary typing: keep listening.
    if (!shortcut.isAcceptable())
        return;
    finishRecording();
    m_registry.setShortcut(m_name, shortcut);
}

void ShortcutRecorder::finishRecording()
{
    m_recording = false;
    releaseKeyboard();
    refresh();
}

void ShortcutRecorder::refresh()
{
    // The button's text is chosen in order: the recording prompt, the shortcut, the text from
    // setEmptyText(), the default prompt.
    const std::optional<Shortcut> shortcut = m_registry.shortcut(m_name);
    if (m_recording)
        m_field->setText(platformText("Type Shortcut"));
    else
        m_field->setText(shortcut             ? shortcut->displayText()
                         : m_emptyText.isEmpty() ? platformText("Record Shortcut")
                                                 : m_emptyText);
    m_field->setDown(m_recording);
    m_clear->setVisible(shortcut.has_value() && !m_recording);
}

} // namespace tarnwick

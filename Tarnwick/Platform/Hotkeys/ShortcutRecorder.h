#pragma once

#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <QWidget>

class QPushButton;
class QToolButton;

namespace tarnwick {

class HotkeyRegistry;

// Shows a name's shortcut and lets the user record a new one: a click starts recording,
// the next chord that Shortcut::isAcceptable() allows is stored, Esc cancels, Backspace or
// Delete clears. Every recorder of the same name shows the same shortcut, whichever of
// them changed it.
class ShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    ShortcutRecorder(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent = nullptr);

    const ShortcutName& name() const { return m_name; }
    bool isRecording() const { return m_recording; }
    // What the recorder shows: the shortcut's text, or a prompt.
    QString text() const;
    // Shown in place of the prompt while the name has no shortcut.
    void setEmptyText(const QString& text);

    void startRecording();
    void cancelRecording();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void record(QKeyEvent* event);
    void finishRecording();
    void refresh();

    HotkeyRegistry& m_registry;
    ShortcutName m_name;
    QPushButton* m_field;
    QToolButton* m_clear;
    bool m_recording = false;
    QString m_emptyText;
};

} // namespace tarnwick

#pragma once

#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <QWidget>

class QPushButton;
class QToolButton;

namespace tarnwick {

class HotkeyRegistry;

// Shows a name's shortcut and lets the user record a new one: a click starts recording,
// the next chord of a key with Ctrl, Alt or Meta (any chord for F1-F35) is stored, Esc
// cancels, Backspace or Delete clears. Every recorder of the same name shows the same
// shortcut, whichever of them changed it.
class ShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    ShortcutRecorder(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent = nullptr);

    const ShortcutName& name() const { return m_name; }
    bool isRecording() const { return m_recording; }
    // What the recorder shows: the shortcut's text, or a prompt.
    QString text() const;

    void startRecording();
    void cancelRecording();

    // Whether a chord may serve as a hot key: a key that one can grab, held with Ctrl, Alt or
    // Meta, since a plain or shifted key would be taken from every program's typing.
    static bool isAcceptable(const Shortcut& shortcut);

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
};

} // namespace tarnwick

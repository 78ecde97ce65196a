#pragma once

#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <QWidget>

class QLabel;

namespace tarnwick {

class HotkeyRegistry;
class ShortcutRecorder;

// A shortcut recorder with its conflict check: the recorder of one name and, under it in
// red, what ShortcutConflicts finds (the same keys on another action, or keys another
// program holds). The warning follows every change of any shortcut. The settings window's
// Shortcuts pane and the welcome tour both use it.
class ShortcutField : public QWidget {
    Q_OBJECT

public:
    ShortcutField(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent = nullptr);

    ShortcutRecorder* recorder() const { return m_recorder; }
    // The warning shown now; empty when there is none.
    QString warning() const;
    QLabel* warningLabel() const { return m_warning; }

    // Checks again (the desktop may have let go of the keys since).
    void refresh();

protected:
    void showEvent(QShowEvent* event) override;

private:
    HotkeyRegistry& m_registry;
    ShortcutName m_name;
    ShortcutRecorder* m_recorder;
    QLabel* m_warning;
};

} // namespace tarnwick

#pragma once

#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <QWidget>

namespace tarnwick {

class HotkeyRegistry;
class ShortcutField;
class ShortcutRecorder;

// The tour's recorder of one named shortcut: the settings' shortcut field (with its warning
// when the keys clash or another program holds them), showing "—" when none is set.
class TourShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    TourShortcutRecorder(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent = nullptr);

    const ShortcutName& name() const { return m_name; }
    QString text() const;
    ShortcutRecorder* recorder() const;
    // The clash shown under the recorder; empty when there is none.
    QString warning() const;

private:
    ShortcutName m_name;
    ShortcutField* m_field;
};

} // namespace tarnwick

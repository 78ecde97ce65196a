#pragma once

#include "Tarnwick/Platform/Hotkeys/ShortcutName.h"

#include <QWidget>

namespace tarnwick {

class HotkeyRegistry;
class ShortcutRecorder;

// The tour's recorder of one named shortcut: shows the shortcut set now ("—" when none) and
// records a new one after a click; the registry stores it.
class TourShortcutRecorder : public QWidget {
    Q_OBJECT

public:
    TourShortcutRecorder(HotkeyRegistry& registry, const ShortcutName& name, QWidget* parent = nullptr);

    const ShortcutName& name() const { return m_name; }
    QString text() const;
    ShortcutRecorder* recorder() const { return m_recorder; }

private:
    ShortcutName m_name;
    ShortcutRecorder* m_recorder;
};

} // namespace tarnwick

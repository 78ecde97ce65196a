#pragma once

#include "KestrinKit/KestrinSettingsUI/OnboardingPage.h"
#include "Tarnwick/Core/Commands/AppAction.h"

#include <QColor>
#include <QList>

namespace tarnwick {

class HotkeyRegistry;
class TourShortcutRecorder;

// The four main global shortcuts, each with a recorder to change it.
class ShortcutsStep : public kestrin::OnboardingPage {
    Q_OBJECT

public:
    struct Row {
        QString symbol;
        QColor tint;
        QString title;
        // The action whose global shortcut the row edits.
        AppAction action;
    };

    explicit ShortcutsStep(HotkeyRegistry& hotkeys, QWidget* parent = nullptr);

    static QList<Row> rows();
    // The recorders in row order; a row whose action has no named shortcut has none.
    const QList<TourShortcutRecorder*>& recorders() const { return m_recorders; }

private:
    QList<TourShortcutRecorder*> m_recorders;
};

} // namespace tarnwick

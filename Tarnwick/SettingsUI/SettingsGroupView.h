#pragma once

#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "Tarnwick/SettingsUI/SettingsGroup.h"

#include <QHash>

namespace kestrin {
class SettingRow;
}

namespace tarnwick {

// One group drawn as a card: heading, a settings row per row with its control, caption.
class SettingsGroupView : public kestrin::SettingsCard {
    Q_OBJECT

public:
    explicit SettingsGroupView(const SettingsGroup& group, QWidget* parent = nullptr);

    // The row's control as drawn in a row: labelled for accessibility by the row's title and
    // subtitle. None for a row without control.
    static QWidget* control(const SettingsRow& row);

    kestrin::SettingRow* row(const QString& id) const { return m_rows.value(id); }
    QList<kestrin::SettingRow*> rowViews() const { return m_order; }

private:
    QHash<QString, kestrin::SettingRow*> m_rows;
    QList<kestrin::SettingRow*> m_order;
};

} // namespace tarnwick

/*
 * Fills a SettingRow with the uninstall texts and a button whose click runs the given function;
 * the row itself removes nothing.
 */
#include "KestrinKit/KestrinSettingsUI/UninstallRow.h"

#include "KestrinKit/KestrinSettingsUI/KitText.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"

namespace kestrin {

UninstallRow::UninstallRow(const QString& appName, std::function<void()> start, QWidget* parent)
    : SettingRow(kitText("Uninstall %1").arg(appName),
                 kitText("The app, its settings and data — from this computer. You’ll be asked first."), std::nullopt,
                 new PillButton(kitText("Uninstall…")), parent)
{
    connect(button(), &QAbstractButton::clicked, this, [start = std::move(start)] {
        // An empty function is allowed: the click then does nothing.
        if (start)
            start();
    });
}

PillButton* UninstallRow::button() const
{
    // The cast relies on the PillButton passed by the constructor.
    return static_cast<PillButton*>(control());
}

} // namespace kestrin

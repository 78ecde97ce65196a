/*
 * Makes a bound switch for a settings row and ties a control's enabled state to a condition on the
 * store.
 */
#include "Tarnwick/SettingsUI/RowControls.h"

#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"

namespace tarnwick::RowControls {

QWidget* toggle(kestrin::Binding<bool> isOn)
{
    return new kestrin::SwitchControl(std::move(isOn));
}

void enableWhile(QWidget* control, SettingsStore& store, std::function<bool()> enabled)
{
    const auto apply = [control, enabled] { control->setEnabled(enabled()); };
    // Sets the state once now, since the signals report only later changes. With control as
    // context, the connections end when it is destroyed.
    apply();
    for (auto signal : {&SettingsStore::screenshotChanged, &SettingsStore::generalChanged,
                        &SettingsStore::quickAccessChanged, &SettingsStore::historyChanged,
                        &SettingsStore::recordingChanged})
        QObject::connect(&store, signal, control, apply);
}

} // namespace tarnwick::RowControls

#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"

#include <QList>
#include <QString>

#include <functional>

class QWidget;

namespace tarnwick {

class SettingsStore;

// Small makers of the controls the panes share.
namespace RowControls {

// The settings switch, bound.
QWidget* toggle(kestrin::Binding<bool> isOn);
// Takes input only while `enabled` holds, asked again at every change of the store; a
// disabled control keeps showing its value.
void enableWhile(QWidget* control, SettingsStore& store, std::function<bool()> enabled);

} // namespace RowControls

} // namespace tarnwick

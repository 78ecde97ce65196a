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
// A picker's title function for T, where a lambda alone would not convert.
template <class T>
std::function<QString(const T&)> titled(std::function<QString(const T&)> title)
{
    return title;
}

} // namespace RowControls

} // namespace tarnwick

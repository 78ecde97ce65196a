/*
 * Builds a binding out of three member pointers of the store (reader, changer, change signal) and
 * a pointer to the field. The general template holds the logic, and the named helpers fill in the
 * three members for their group, so a caller passes just the store and the field.
 */
#pragma once

#include "KestrinKit/KestrinSettingsUI/Binding.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"

namespace tarnwick {

// Bindings of settings controls to one field of one group of the settings store: reading
// reads the group, writing changes only that field (and only when it differs), and the
// control follows the group's change signal.
namespace StoreBinding {

// Group and T are deduced from the arguments, so a reader, changer and field of different groups
// do not compile together.
template <class Group, class T>
kestrin::Binding<T> of(SettingsStore& store, const Group& (SettingsStore::*read)() const,
                       void (SettingsStore::*change)(const std::function<void(Group&)>&), void (SettingsStore::*changed)(),
                       T Group::*field)
{
    // The functions copy this pointer, so the store must outlive the binding.
    SettingsStore* s = &store;
    return kestrin::Binding<T>{
        [s, read, field] { return (s->*read)().*field; },
        [s, read, change, field](const T& value) {
            // Writing 5 over a stored 5 stops here, and the changer is not called.
            if ((s->*read)().*field == value)
                return;
            (s->*change)([field, &value](Group& group) { group.*field = value; });
        },
        [s, changed](QObject* receiver, std::function<void()> f) {
            // With the receiver as context, Qt drops the connection when the receiver is
            // destroyed.
            return QObject::connect(s, changed, receiver, std::move(f));
        },
    };
}

template <class T>
kestrin::Binding<T> screenshot(SettingsStore& store, T ScreenshotSettings::*field)
{
    return of(store, &SettingsStore::screenshot, &SettingsStore::changeScreenshot, &SettingsStore::screenshotChanged,
              field);
}

template <class T>
kestrin::Binding<T> general(SettingsStore& store, T GeneralSettings::*field)
{
    return of(store, &SettingsStore::general, &SettingsStore::changeGeneral, &SettingsStore::generalChanged, field);
}

template <class T>
kestrin::Binding<T> quickAccess(SettingsStore& store, T QuickAccessSettings::*field)
{
    return of(store, &SettingsStore::quickAccess, &SettingsStore::changeQuickAccess,
              &SettingsStore::quickAccessChanged, field);
}

template <class T>
kestrin::Binding<T> history(SettingsStore& store, T HistorySettings::*field)
{
    return of(store, &SettingsStore::history, &SettingsStore::changeHistory, &SettingsStore::historyChanged, field);
}

template <class T>
kestrin::Binding<T> recording(SettingsStore& store, T RecordingSettings::*field)
{
    return of(store, &SettingsStore::recording, &SettingsStore::changeRecording, &SettingsStore::recordingChanged,
              field);
}

} // namespace StoreBinding

} // namespace tarnwick

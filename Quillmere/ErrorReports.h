#pragma once

#include <QMap>
#include <QString>

namespace kestrin {
class ErrorReporter;
}

namespace tarnwick {
class PermissionChecking;
class SettingsStore;
} // namespace tarnwick

namespace quillmere {

// The application's state as error reports carry it: eight switches and choices, never a
// path, a file name or a window title.
namespace ErrorReports {

QMap<QString, QString> state(const tarnwick::SettingsStore& settings, const tarnwick::PermissionChecking& permissions);

// Makes state() the reporter's application state, read afresh for each report; an empty
// state once the settings store is gone. The checker must outlive the reporter's use of it.
void configure(kestrin::ErrorReporter& reporter, tarnwick::SettingsStore& settings,
               tarnwick::PermissionChecking& permissions);

} // namespace ErrorReports

} // namespace quillmere

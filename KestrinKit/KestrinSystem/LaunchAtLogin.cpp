/*
 * Turns the autostart entry on or off and reports the state read back from it. Both the switch and
 * the one-time default go through setEnabled().
 */
#include "KestrinKit/KestrinSystem/LaunchAtLogin.h"

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/AutostartEntry.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QCoreApplication>

namespace kestrin {

bool LaunchAtLogin::isEnabled()
{
    return AutostartEntry().isEnabled();
}

bool LaunchAtLogin::setEnabled(bool wish)
{
    const AutostartEntry entry;
    // An entry that already matches the wish is left untouched, so it is not rewritten either.
    if (wish == entry.isEnabled())
        return wish;
    const std::optional<PlatformError> error =
        wish ? entry.write(QCoreApplication::applicationFilePath(), AppInfo::main().bundleName) : entry.remove();
    if (error)
        Log::warn(QStringLiteral("Автозапуск: ") + Log::describe(*error));
    return entry.isEnabled();
}

bool LaunchAtLogin::applyDefaultOnce(UserDefaults& defaults, bool enabledByDefault, const QString& key)
{
    if (!defaults.value(key).toBool(false)) {
        // The key is marked before the entry is written, so a failed attempt is not repeated on a
        // later call.
        defaults.setValue(key, true);
        if (enabledByDefault)
            setEnabled(true);
    }
    return isEnabled();
}

void LaunchAtLogin::openSystemSettings()
{
    Log::info(QStringLiteral("Автозапуск: у этого рабочего стола нет страницы объектов входа, ничего не открываю"));
}

} // namespace kestrin

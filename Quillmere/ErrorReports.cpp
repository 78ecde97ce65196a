/*
 * Gathers the current settings and the screen capture permission into a flat map of strings for
 * the error reporter. The reporter is given a callback, not a map, so the values are those of the
 * moment it asks.
 */
#include "Quillmere/ErrorReports.h"

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/PermissionChecking.h"

#include <QPointer>

namespace quillmere::ErrorReports {

namespace {

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

QMap<QString, QString> state(const tarnwick::SettingsStore& settings, const tarnwick::PermissionChecking& permissions)
{
    const tarnwick::ScreenshotSettings& screenshot = settings.screenshot();
    // The save folder is reduced to whether one is set, so its path stays out of the map.
    return {
        {QStringLiteral("screenCaptureGranted"), text(permissions.isScreenCaptureGranted())},
        {QStringLiteral("onboardingFinished"), text(settings.general().onboardingFinished)},
        {QStringLiteral("menuBarIcon"), text(settings.general().showMenuBarIcon)},
        {QStringLiteral("afterCapture"), tarnwick::rawValue(screenshot.afterCapture)},
        {QStringLiteral("format"), tarnwick::rawValue(screenshot.format)},
        {QStringLiteral("copyToClipboard"), text(screenshot.copyToClipboard)},
        {QStringLiteral("saveToFile"), text(screenshot.saveToFile)},
        {QStringLiteral("customSaveFolder"), text(screenshot.saveFolderPath.has_value())},
    };
}

void configure(kestrin::ErrorReporter& reporter, tarnwick::SettingsStore& settings,
               tarnwick::PermissionChecking& permissions)
{
    // The QPointer turns null when the store is destroyed, so a later call gets an empty map
    // instead of reading a dead object.
    reporter.setAppState([store = QPointer<tarnwick::SettingsStore>(&settings), &permissions] {
        return store ? state(*store, permissions) : QMap<QString, QString>();
    });
}

} // namespace quillmere::ErrorReports

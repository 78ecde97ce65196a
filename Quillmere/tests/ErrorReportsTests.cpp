/*
 * Checks the string map that ErrorReports::state builds from the settings and the capture
 * permission. It is read once from fresh settings, then again after the same two objects have been
 * changed, so the second map must follow their current values and still give a chosen folder only
 * as a flag.
 */
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Quillmere/ErrorReports.h"
#include "Tarnwick/CaptureUI/tests/CaptureFakes.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"

#include <gtest/gtest.h>

using namespace quillmere;
using namespace tarnwick;

TEST(ErrorReports, TheStateHasEightEntriesAndNoPaths)
{
    kestrin::UserDefaults defaults;
    SettingsStore settings(defaults);
    tarnwick::testing::FakePermissions permissions;
    const QMap<QString, QString> fresh = ErrorReports::state(settings, permissions);
    // The whole map is compared, so a ninth entry fails here just as a missing or changed one
    // does.
    EXPECT_EQ(fresh, (QMap<QString, QString>{
                         {QStringLiteral("screenCaptureGranted"), QStringLiteral("true")},
                         {QStringLiteral("onboardingFinished"), QStringLiteral("false")},
                         {QStringLiteral("menuBarIcon"), QStringLiteral("true")},
                         {QStringLiteral("afterCapture"), QStringLiteral("openEditor")},
                         {QStringLiteral("format"), QStringLiteral("jpeg")},
                         {QStringLiteral("copyToClipboard"), QStringLiteral("true")},
                         {QStringLiteral("saveToFile"), QStringLiteral("true")},
                         {QStringLiteral("customSaveFolder"), QStringLiteral("false")},
                     }));
    // The last loop looks for this path's slashes: the map may answer only "true" for it.
    settings.setSaveFolder(QStringLiteral("/home/someone/Private Folder"));
    settings.changeScreenshot([](ScreenshotSettings& s) { s.format = ImageFormat::png; });
    permissions.granted = false;
    const QMap<QString, QString> changed = ErrorReports::state(settings, permissions);
    EXPECT_EQ(changed.value(QStringLiteral("customSaveFolder")), QStringLiteral("true"));
    EXPECT_EQ(changed.value(QStringLiteral("format")), QStringLiteral("png"));
    EXPECT_EQ(changed.value(QStringLiteral("screenCaptureGranted")), QStringLiteral("false"));
    // Iterating a QMap gives its values, not its keys.
    for (const QString& value : changed)
        EXPECT_FALSE(value.contains(u'/'));
}

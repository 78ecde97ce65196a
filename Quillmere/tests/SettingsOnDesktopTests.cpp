// The settings window as the router opens it: a shortcut recorded there is grabbed from the
// desktop at once and its key press starts the capture. The keys are recorded on the shared
// display, where the settings window is; the hot key is grabbed on a desktop of the test's own,
// so that no other test's keyboard grab can take its press.

#include "Quillmere/ActionRouter.h"
#include "Quillmere/tests/ShellFakes.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/Platform/Hotkeys/LiveKeyGrabber.h"
#include "Tarnwick/Platform/Hotkeys/ShortcutRecorder.h"
#include "Tarnwick/SettingsUI/SettingsWindowController.h"
#include "Tarnwick/SharedUI/ShortcutField.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/RunUntil.h"
#include "tests/support/Xdotool.h"

#include <QMainWindow>
#include <QProcess>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quillmere;
using namespace quillmere::testing;

namespace {

using brackwen::testing::runUntil;

int xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    if (!process.waitForFinished(10000))
        return -1;
    return process.exitCode();
}

ShortcutField* fieldOf(QWidget* window, const ShortcutName& name)
{
    for (ShortcutField* field : window->findChildren<ShortcutField*>()) {
        if (field->recorder()->name().key == name.key && field->isVisible())
            return field;
    }
    return nullptr;
}

struct SettingsOnDesktop : ::testing::Test {
    brackwen::testing::PrivateDesktop keyDesktop{{.size = QSize(640, 480), .windowManager = false}};
    FakeServices services;
    LiveKeyGrabber grabber{keyDesktop.name()};
    HotkeyRegistry hotkeys{services.defaults, grabber};
    ActionRouter router{Dependencies{
                            .permissions = services.permissions,
                            .launchAtLogin = services.launchAtLogin,
                            .relauncher = services.relauncher,
                            .settings = services.settings,
                            .capture = CaptureServices(services.capturer, services.displays, services.windows,
                                                       services.permissions, services.desktop, [](GlobalPoint) { }),
                            .library = services.library,
                            .pasteboard = services.pasteboard,
                            .textRecognizer = services.textRecognizer,
                            .desktop = services.desktop,
                            .recorder = services.recorder,
                            .windows = services.windows,
                            .defaults = services.defaults,
                            .hotkeys = hotkeys,
                            .sound = &services.sound,
                        },
                        [] { }};

    void SetUp() override
    {
        ASSERT_TRUE(keyDesktop.failure().isEmpty()) << keyDesktop.failure().toStdString();
        ASSERT_TRUE(grabber.isConnected()) << "no X display";
        Hotkeys::registerHandler(hotkeys, [this](const AppAction& action) { router.perform(action); });
        services.displays.list = {display(1, GlobalRect{0, 0, 640, 480})};
        services.displays.cursor = GlobalPoint{100, 100};
    }
};

} // namespace

TEST_F(SettingsOnDesktop, AShortcutRecordedInTheSettingsWorksAtOnceAndAClashIsShown)
{
    router.perform(AppAction::openSettings());
    QMainWindow* window = router.settings().window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    router.settings().show(SettingsSection::shortcuts);
    ShortcutField* area = nullptr;
    ASSERT_TRUE(runUntil([&] { return (area = fieldOf(window, Hotkeys::captureArea)) != nullptr; }));

    // Recorded from real key presses: the recorder holds the keyboard meanwhile. The window
    // is active first: on the shared display another test's window may have the focus, and
    // one that takes it meanwhile ends the recording unchanged; the step is tried again then.
    auto* button = area->recorder()->findChild<QPushButton*>();
    ASSERT_TRUE(button);
    const Shortcut ctrlAltX{Qt::Key_X, Qt::ControlModifier | Qt::AltModifier};
    const auto recorded = [&] { return hotkeys.shortcut(Hotkeys::captureArea) == ctrlAltX; };
    const auto record = [&] {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return false;
        if (!area->recorder()->isRecording())
            QTest::mouseClick(button, Qt::LeftButton);
        if (!area->recorder()->isRecording() || xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+x")}) != 0)
            return false;
        runUntil([&] { return recorded() || !area->recorder()->isRecording(); }, 10000);
        return recorded();
    };
    bool done = false;
    for (int attempt = 0; attempt < 3 && !done; ++attempt)
        done = record();
    ASSERT_TRUE(done) << area->recorder()->text().toStdString();
    EXPECT_TRUE(area->warning().isEmpty());

    // Pressed anywhere on the desktop, the new keys start the area capture: the overlay comes.
    ASSERT_EQ(brackwen::testing::xdotool(keyDesktop, {QStringLiteral("key"), QStringLiteral("ctrl+alt+x")}), 0);
    ASSERT_TRUE(runUntil([&] { return router.capture().isBusy() || services.capturer.displayCalls > 0; }, 10000))
        << "the overlay did not come; not grabbed: " << hotkeys.failedNames().join(u',').toStdString();
    EXPECT_GT(services.capturer.displayCalls, 0);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
    ASSERT_TRUE(runUntil([&] { return !router.capture().isBusy(); }, 10000));

    // The same keys on a second action: both recorders say so.
    ShortcutField* windowField = fieldOf(window, Hotkeys::captureWindow);
    ASSERT_TRUE(windowField);
    hotkeys.setShortcut(Hotkeys::captureWindow, ctrlAltX);
    EXPECT_EQ(windowField->warning(), QStringLiteral("Also the shortcut of “Capture Area”: a press may run only one of them."));
    EXPECT_EQ(area->warning(), QStringLiteral("Also the shortcut of “Capture Window”: a press may run only one of them."));
    window->close();
}

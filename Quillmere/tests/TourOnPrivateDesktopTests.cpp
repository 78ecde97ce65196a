// The welcome tour of a first launch, driven from outside as a new user meets it: Return
// through its steps, a click on "Nothing", a first screenshot taken from its last step.
#include "KestrinKit/KestrinSettingsUI/OnboardingShell.h"
#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"
#include "Quillmere/tests/BrackwenOnPrivateDesktop.h"
#include "Quillmere/tests/ShellFakes.h"
#include "tests/support/X11Client.h"
#include "Tarnwick/Onboarding/AfterCaptureStep.h"
#include "Tarnwick/Onboarding/OnboardingWindowController.h"

#include <QAbstractButton>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLayout>

#include <gtest/gtest.h>

using namespace quillmere::testing;

namespace {

constexpr QSize tourSize{780, 560};

class TourOnPrivateDesktop : public BrackwenOnPrivateDesktop {
protected:
    void SetUp() override
    {
        firstLaunch = true;
        BrackwenOnPrivateDesktop::SetUp();
    }

    // The tour window's X id and where its content lies, once it is on screen.
    std::optional<std::pair<QString, QRect>> tourWindow()
    {
        for (const QByteArray& id : windowIds()) {
            const std::optional<QRect> rect = windowGeometry(QString::fromLatin1(id));
            if (rect && rect->size() == tourSize)
                return std::pair{QString::fromLatin1(id), *rect};
        }
        return std::nullopt;
    }

    void pressReturnIn(const QString& window)
    {
        ASSERT_EQ(xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window}), 0);
        ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);
    }

    static QJsonObject general() { return storedDefaults().value(QStringLiteral("generalSettings")).toObject(); }

    // brackwen's mark in its tray icon as the screen shows it: dark on the tray's light grey,
    // where an icon window left undrawn shows the bare grey.
    bool trayIconDrawn()
    {
        const brackwen::testing::X11Client x(desktop.name());
        return waitUntil([&] {
            const std::optional<QRect> icon = trayIconRect(0);
            if (!icon)
                return false;
            const QImage seen = x.image(*icon);
            int dark = 0;
            for (int row = 0; row < seen.height(); ++row)
                for (int column = 0; column < seen.width(); ++column)
                    dark += qGray(seen.pixel(column, row)) < 128 ? 1 : 0;
            return dark >= 12;
        });
    }
};

// Where "Nothing" lies in the tour window on the after-capture step: the same tour laid out
// in this process, with the same fonts and style as the application's.
QPoint nothingSegmentOffset()
{
    FakeServices services;
    services.settings.changeGeneral([](GeneralSettings& g) { g.onboardingStep = 4; });
    OnboardingWindowController controller(OnboardingServices{
        .settings = services.settings,
        .permissions = services.permissions,
        .launchAtLogin = services.launchAtLogin,
        .relauncher = services.relauncher,
        .hotkeys = services.hotkeys,
        .otherPermissions = {[](kestrin::SystemPermission) { return kestrin::PermissionStatus::granted; },
                             [](kestrin::SystemPermission) -> QCoro::Task<> { co_return; }},
        .wasRequested = [](kestrin::SystemPermission) { return false; },
        .reportsAvailable = [] { return false; },
    });
    controller.show();
    QWidget* window = controller.window();
    auto* step = window->findChild<AfterCaptureStep*>();
    if (!step || !QTest::qWaitForWindowExposed(window))
        return {};
    QAbstractButton* nothing = step->showPicker()->buttons().value(2);
    // Laid out once the scroll view has given the page its width.
    QPoint centre;
    waitUntil([&] {
        const QPoint now = nothing->mapTo(window, nothing->rect().center());
        const bool settled = nothing->isVisible() && now == centre;
        centre = now;
        return settled;
    });
    window->close();
    return centre;
}

} // namespace

TEST_F(TourOnPrivateDesktop, AFirstLaunchLeadsThroughTheTourToAFirstScreenshot)
{
    const QPoint nothing = nothingSegmentOffset();
    ASSERT_FALSE(nothing.isNull());
    // The tour laid out here kept its settings in this home: the launch must find none.
    ASSERT_TRUE(QFile::remove(defaultsFile()));

    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    std::optional<std::pair<QString, QRect>> tour;
    ASSERT_TRUE(waitUntil([&] { return (tour = tourWindow()).has_value(); })) << "no welcome window";
    const QString window = tour->first;
    // Hello, Screen Recording (allowed on X11), More Permissions, Shortcuts.
    for (int step = 1; step <= 4; ++step) {
        pressReturnIn(window);
        ASSERT_TRUE(waitUntil([&] { return general().value(QStringLiteral("onboardingStep")).toInt() == step; }))
            << step << QJsonDocument(storedDefaults()).toJson().toStdString();
    }
    // Relative to the window itself: the root position xdotool reports counts the title bar.
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), window, QString::number(nothing.x()),
                       QString::number(nothing.y()), QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(waitUntil([] {
        return storedDefaults().value(QStringLiteral("screenshotSettings")).toObject().value(QStringLiteral("afterCapture"))
            == QStringLiteral("nothing");
    })) << QJsonDocument(storedDefaults()).toJson().toStdString();
    pressReturnIn(window);
    ASSERT_TRUE(waitUntil([&] { return general().value(QStringLiteral("onboardingStep")).toInt() == 5; }));

    // First Screenshot: Return is "Capture Area".
    pressReturnIn(window);
    ASSERT_TRUE(overlayUp());
    drag({100, 100}, {400, 300});
    const QString history = home("XDG_DATA_HOME", QStringLiteral("quillmere/History"));
    ASSERT_TRUE(waitUntil([&] { return filesUnder(history).size() == 2; })) << logText().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !windowOfSize(QSize(1280, 800)); })) << "the overlay stays";
    // "Done!" now: Return finishes the tour (before the capture it would start another).
    pressReturnIn(window);
    ASSERT_TRUE(waitUntil([] { return general().value(QStringLiteral("onboardingFinished")).toBool(); }))
        << QJsonDocument(storedDefaults()).toJson().toStdString();
    EXPECT_TRUE(waitUntil([&] { return !tourWindow(); })) << "the tour stays";
    EXPECT_EQ(filesUnder(history).size(), 2) << "a second capture was started";
    EXPECT_FALSE(general().value(QStringLiteral("sendErrorReports")).toBool());
    EXPECT_FALSE(general().value(QStringLiteral("errorReportsAsked")).toBool());

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    QFile::remove(logFile());
    QProcess& again = start();
    ASSERT_TRUE(launched(again));
    EXPECT_FALSE(waitUntil([&] { return tourWindow().has_value(); }, 2000)) << "the tour came back";
}

// The tray icon of a first launch, the tour on screen beside it, is drawn at once, whether
// the tray was there before brackwen or comes after it.
TEST_F(TourOnPrivateDesktop, AtTheFirstLaunchTheTrayIconIsDrawnInATrayStartedBefore)
{
    QProcess& app = start();
    ASSERT_TRUE(waitUntil([&] { return tourWindow().has_value(); })) << "no welcome window; " << logText().toStdString();
    EXPECT_TRUE(trayIconDrawn()) << ourWindows() << app.readAllStandardError().toStdString();
}

TEST_F(TourOnPrivateDesktop, AtTheFirstLaunchTheTrayIconIsDrawnInATrayStartedAfter)
{
    tray->terminate();
    ASSERT_TRUE(tray->waitForFinished(5000));
    QProcess& app = start();
    ASSERT_TRUE(waitUntil([&] { return tourWindow().has_value(); })) << "no welcome window; " << logText().toStdString();
    startTray();
    EXPECT_TRUE(trayIconDrawn()) << ourWindows() << app.readAllStandardError().toStdString();
}

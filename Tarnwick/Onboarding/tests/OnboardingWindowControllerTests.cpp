/*
 * Checks the tour as a whole through its window controller: when it is needed, how its window
 * opens, restarts and closes, and what is stored at the end. The tests press the footer's real
 * buttons, found by their titles, and read the result from the settings and the controller. A
 * closed window leaves the controller at once but is destroyed a little later, so tests hold it in
 * a QPointer and wait for that to become null.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingShell.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingStepRow.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "Tarnwick/Onboarding/OnboardingModel.h"
#include "Tarnwick/Onboarding/OnboardingView.h"
#include "Tarnwick/Onboarding/OnboardingWindowController.h"
#include "TourFakes.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QAbstractButton>
#include <QPointer>
#include <QTest>

#include <gtest/gtest.h>

// Names the test that activates its window and sends it key presses. The string repeats that
// test's full name, so renaming the test means changing it here too.
BRACKWEN_TAKES_THE_FOCUS("OnboardingWindowController.TheLastStepWaitsForADeliveredCaptureThenFinishes");

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// A null window gives a null shell, so the helpers below can also be asked about a tour that is
// already closed.
kestrin::OnboardingShell* shellOf(QWidget* window)
{
    return window ? window->findChild<kestrin::OnboardingShell*>() : nullptr;
}

QStringList buttonTitles(QWidget* window)
{
    QStringList titles;
    if (kestrin::OnboardingShell* shell = shellOf(window))
        for (QAbstractButton* button : shell->buttons())
            titles.append(button->text());
    return titles;
}

// Returns the first button with exactly this title, or null. Callers click the result directly, so
// they must ask for a title the current step shows.
QAbstractButton* button(QWidget* window, const QString& title)
{
    if (kestrin::OnboardingShell* shell = shellOf(window))
        for (QAbstractButton* b : shell->buttons())
            if (b->text() == title)
                return b;
    return nullptr;
}

} // namespace

TEST(OnboardingWindowController, IsNeededUntilFinishedAndWhileThePermissionIsMissing)
{
    // The tour is unneeded in just one of the four combinations, finished and granted. A finished
    // tour comes back when the permission is missing.
    for (const auto& [finished, granted, needed] :
         {std::tuple{false, true, true}, std::tuple{true, false, true}, std::tuple{true, true, false},
          std::tuple{false, false, true}}) {
        TourFixture f;
        f.setGeneral(finished, 0);
        f.permissions.granted = granted;
        OnboardingWindowController controller(f.services());
        EXPECT_EQ(controller.isNeeded(), needed) << finished << granted;
    }
}

// Moves two steps on before calling show() again, so a window that was rebuilt or reset would be
// noticed.
TEST(OnboardingWindowController, ShowsOneFixedWindowAndBringsItForwardAgain)
{
    TourFixture f;
    OnboardingWindowController controller(f.services());
    controller.show();
    QPointer<QWidget> window = controller.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    EXPECT_EQ(window->size(), QSize(780, 560));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Welcome"));
    EXPECT_EQ(controller.model()->step(), TourStep::welcome);
    EXPECT_EQ(buttonTitles(window), QStringList{QStringLiteral("Get Started")});
    button(window, QStringLiteral("Get Started"))->click();
    button(window, QStringLiteral("Next"))->click();
    // The second call keeps both the window and the place in the tour: it stays on step 2 and does
    // not return to Hello.
    controller.show();
    EXPECT_EQ(controller.window(), window.data());
    EXPECT_EQ(controller.model()->step(), TourStep::morePermissions);
}

TEST(OnboardingWindowController, ClosingFinishesTheTourOnlyWithThePermissionThenAndNow)
{
    struct Case {
        bool atOpening;
        bool atClosing;
        bool finished;
    };
    // Closing marks the tour as finished only if the permission was there both at opening and at
    // closing. Granted during the tour is not enough, as the relaunch is still to come; withdrawn
    // during the tour is not enough either.
    for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false},
                          Case{false, false, false}}) {
        TourFixture f;
        f.permissions.granted = c.atOpening;
        OnboardingWindowController controller(f.services());
        controller.show();
        QPointer<QWidget> window = controller.window();
        ASSERT_TRUE(window);
        f.permissions.granted = c.atClosing;
        window->close();
        EXPECT_EQ(f.settings.general().onboardingFinished, c.finished) << c.atOpening << c.atClosing;
        // The controller has let go of window and model as soon as close() returns, while the
        // widget itself may live until the event loop has run.
        EXPECT_FALSE(controller.window());
        EXPECT_FALSE(controller.model());
        EXPECT_TRUE(runUntil([&] { return window.isNull(); }));
    }
}

// Restarts twice: first from the middle of an open tour, then after a close and with the
// permission gone.
TEST(OnboardingWindowController, RestartClosesTheTourThenOpensItOnHello)
{
    TourFixture f;
    f.setGeneral(false, 4);
    OnboardingWindowController controller(f.services());
    controller.show();
    QPointer<QWidget> first = controller.window();
    ASSERT_EQ(controller.model()->step(), TourStep::afterCapture);
    controller.restart();
    // The old window goes away in the event loop, so it has to be waited for.
    EXPECT_TRUE(runUntil([&] { return first.isNull(); }));
    ASSERT_TRUE(controller.window());
    EXPECT_NE(controller.window(), first.data());
    EXPECT_EQ(controller.model()->step(), TourStep::welcome);
    // Closing with the permission would leave the tour marked as finished, so restart() must end
    // with that mark cleared and the step at 0.
    EXPECT_FALSE(f.settings.general().onboardingFinished);
    EXPECT_EQ(f.settings.general().onboardingStep, 0);
    // Without the permission only Hello and Screen Recording can be opened from the sidebar.
    controller.window()->close();
    // The permission is withdrawn between close and restart, because the new model reads it when
    // it is made.
    f.permissions.granted = false;
    controller.restart();
    const QList<kestrin::OnboardingStepRow*> rows = shellOf(controller.window())->stepRows();
    ASSERT_EQ(rows.size(), 6);
    // Moves to Screen Recording, so that both steps have been reached when the rows are checked
    // and the hidden back button is tested where Hello lies behind.
    button(controller.window(), QStringLiteral("Get Started"))->click();
    EXPECT_TRUE(rows[0]->isEnabled());
    EXPECT_TRUE(rows[1]->isEnabled());
    EXPECT_FALSE(rows[2]->isEnabled());
    EXPECT_TRUE(shellOf(controller.window())->backButton()->isHidden());
}

// Plays the last step from the keyboard, with the capture itself replaced by a list, so no real
// screenshot is taken.
TEST(OnboardingWindowController, TheLastStepWaitsForADeliveredCaptureThenFinishes)
{
    TourFixture f;
    f.setGeneral(false, 5);
    OnboardingWindowController controller(f.services());
    controller.noteCapture(); // no tour open: nothing happens
    QList<AppAction> sent;
    // Records the actions the tour asks for, in place of carrying them out.
    controller.perform = [&](const AppAction& action) { sent.append(action); };
    controller.show();
    QPointer<QWidget> window = controller.window();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    window->activateWindow();
    // Key presses need an active window, and activation may take a while, so the test waits for
    // it.
    ASSERT_TRUE(runUntil([&] { return window->isActiveWindow(); }));
    EXPECT_EQ(buttonTitles(window), (QStringList{QStringLiteral("Skip"), QStringLiteral("Capture Area")}));
    // Return presses the footer's main button, here "Capture Area" and not "Skip".
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_EQ(sent, QList<AppAction>{AppAction::capture(CaptureMode::area, CaptureFollowUp::standard)});
    // Asking for the capture does not end the tour: the window stays until a capture has been
    // delivered and the user confirms it.
    EXPECT_TRUE(window);
    controller.noteCapture();
    EXPECT_EQ(buttonTitles(window), QStringList{QStringLiteral("Done")});
    // The same key now means "Done", because the footer was replaced when the capture arrived.
    QTest::keyClick(window, Qt::Key_Return);
    EXPECT_TRUE(f.settings.general().onboardingFinished);
    EXPECT_FALSE(controller.window());
    EXPECT_TRUE(runUntil([&] { return window.isNull(); }));
}

TEST(OnboardingWindowController, SkipFinishesWithoutAScreenshot)
{
    TourFixture f;
    f.setGeneral(false, 5);
    OnboardingWindowController controller(f.services());
    controller.show();
    // No capture was noted before this click, yet the tour counts as finished, since the
    // permission was there when it opened.
    button(controller.window(), QStringLiteral("Skip"))->click();
    EXPECT_TRUE(f.settings.general().onboardingFinished);
    EXPECT_FALSE(controller.window());
    EXPECT_FALSE(controller.isNeeded());
}

// The relaunch the permission needs, with the permission missing when the tour opened.
TEST(OnboardingWindowController, WithoutThePermissionTheTourAsksForARelaunch)
{
    TourFixture f;
    f.permissions.granted = false;
    OnboardingWindowController controller(f.services());
    ASSERT_TRUE(controller.isNeeded());
    controller.show();
    button(controller.window(), QStringLiteral("Get Started"))->click();
    EXPECT_EQ(buttonTitles(controller.window()), QStringList{QStringLiteral("Relaunch")});
    // Granted during the tour: still "Relaunch".
    f.permissions.granted = true;
    // The footer is rebuilt by hand, so an unchanged title means that the model still asks for the
    // relaunch and not that the buttons are merely old.
    shellOf(controller.window())->refreshButtons();
    EXPECT_EQ(buttonTitles(controller.window()), QStringList{QStringLiteral("Relaunch")});
    button(controller.window(), QStringLiteral("Relaunch"))->click();
    // The fake only counts the request, so the test goes on in the same process with the window
    // still open.
    EXPECT_EQ(f.relauncher.relaunches, 1);
    EXPECT_EQ(f.settings.general().onboardingStep, 1);
    // The process that comes back finds the tour still needed and goes on after the permission.
    controller.window()->close();
    // The permission is there by now but was missing at opening, so closing does not finish the
    // tour.
    EXPECT_FALSE(f.settings.general().onboardingFinished);
    // A second controller on the same fixture plays the relaunched process: it shares the stored
    // step 1 and finds the permission granted, so it opens at step 2.
    OnboardingWindowController next(f.services());
    EXPECT_TRUE(next.isNeeded());
    next.show();
    EXPECT_EQ(next.model()->step(), TourStep::morePermissions);
}

// The page and the footer below it are one surface: the page's scroll area shows the
// shell's background through it.
TEST(OnboardingWindowController, PageAndFooterShareOneBackground)
{
    TourFixture f;
    OnboardingWindowController controller(f.services());
    controller.show();
    QWidget* window = controller.window();
    ASSERT_TRUE(window);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // The picture is in device pixels, while the points below are in widget coordinates. They are
    // multiplied by the pixel ratio for that reason: at a ratio of 2, the point 700, 450 reads the
    // pixel 1400, 900.
    const QImage shown = window->grab().toImage();
    // The expected colour comes from the window's own palette, so the check holds in a light and
    // in a dark theme.
    const QColor page = kestrin::SettingsStyle::pageBackground(window->palette());
    // Empty page below the Hello step's list; the footer left of its counter.
    for (const QPoint point : {QPoint(700, 450), QPoint(260, 545)})
        EXPECT_EQ(shown.pixelColor(point * shown.devicePixelRatio()), page) << point.x() << "," << point.y();
}

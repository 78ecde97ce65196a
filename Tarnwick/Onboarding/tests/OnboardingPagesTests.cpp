/*
 * Checks the tour's pages and footer buttons one by one, with the fakes of a TourFixture in place
 * of the system. The pattern is to build a page, click its controls or change the store behind it,
 * and then compare both sides, since the pages must write at once and also follow changes made
 * elsewhere. The permission poll runs on a fake clock: the test wakes it by hand and waits with
 * runUntil for the effect. Objects taken from the fixture must not outlive it, so the fixture is
 * declared first in each test.
 */
#include "KestrinKit/KestrinSettingsUI/ChoiceTile.h"
#include "KestrinKit/KestrinSettingsUI/ChoiceTiles.h"
#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "KestrinKit/KestrinSettingsUI/RowHint.h"
#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "KestrinKit/KestrinSettingsUI/ToggleRow.h"
#include "KestrinKit/KestrinSettingsUI/WrappedLabel.h"
#include "Tarnwick/Onboarding/AfterCaptureStep.h"
#include "Tarnwick/Onboarding/Done.h"
#include "Tarnwick/Onboarding/DrawingStylePicker.h"
#include "Tarnwick/Onboarding/FirstCaptureStep.h"
#include "Tarnwick/Onboarding/OnboardingModel.h"
#include "Tarnwick/Onboarding/OnboardingView.h"
#include "Tarnwick/Onboarding/ScreenRecordingStep.h"
#include "Tarnwick/Onboarding/ShortcutsStep.h"
#include "Tarnwick/Onboarding/TourShortcutRecorder.h"
#include "Tarnwick/Onboarding/WelcomeStep.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "TourFakes.h"
#include "tests/support/RunUntil.h"

#include <QTest>

#include <gtest/gtest.h>

#include <memory>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

QStringList titles(const QList<OnboardingView::Button>& buttons)
{
    QStringList made;
    for (const OnboardingView::Button& b : buttons)
        made.append(b.title);
    return made;
}

} // namespace

// Covers the footer's buttons for the steps, including the two that depend on state: step 1
// changes with the permission and step 5 with the capture.
TEST(OnboardingView, EachStepHasItsButtons)
{
    struct Case {
        qint64 step;
        bool granted;
        bool captured;
        QStringList buttons;
    };
    const QString next = QStringLiteral("Next");
    for (const Case& c : {Case{0, true, false, {QStringLiteral("Get Started")}}, Case{1, true, false, {next}},
                          Case{1, false, false, {QStringLiteral("Relaunch")}},
                          Case{2, true, false, {QStringLiteral("Later"), next}}, Case{3, true, false, {next}},
                          Case{4, true, false, {next}},
                          Case{5, true, false, {QStringLiteral("Skip"), QStringLiteral("Capture Area")}},
                          Case{5, true, true, {QStringLiteral("Done")}}}) {
        TourFixture f;
        // Step 1 with the permission cannot be reached by storing 1, because the model would start
        // at step 2. That case stores 0 and moves on once; the others start directly at their
        // step.
        f.setGeneral(false, c.step == 1 && c.granted ? 0 : c.step);
        f.permissions.granted = c.granted;
        OnboardingModel model(f.services());
        if (c.step == 1 && c.granted)
            model.goOn();
        // This works only because the captured case is on step 5; on an earlier step the model
        // ignores a capture.
        if (c.captured)
            model.noteCapture();
        ASSERT_EQ(model.flow().index(), c.step);
        EXPECT_EQ(titles(OnboardingView::buttons(model)), c.buttons) << c.step;
    }
    // "Later" moves on like "Next" and asks for nothing.
    TourFixture f;
    f.setGeneral(false, 2);
    OnboardingModel model(f.services());
    // On step 2 the first button is "Later", as the table above shows.
    OnboardingView::buttons(model).first().action();
    EXPECT_EQ(model.step(), TourStep::shortcuts);
}

// Follows the switch through on and off and then opens the page again, to show that merely
// displaying the question does not answer it.
TEST(WelcomeStep, TheReportsSwitchStaysOffUntilTheUserAnswers)
{
    TourFixture f;
    {
        WelcomeStep page(f.settings, true);
        page.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
        ASSERT_TRUE(page.reportsRow());
        kestrin::SwitchControl* toggle = page.reportsRow()->switchControl();
        EXPECT_FALSE(toggle->isChecked());
        // The page has been on screen by now, so this proves that showing it does not mark the
        // question as asked.
        EXPECT_FALSE(f.settings.general().errorReportsAsked);
        EXPECT_FALSE(f.settings.general().sendErrorReports);
        EXPECT_TRUE(page.reportsRow()->title().startsWith(QStringLiteral("Help improve ")));
        toggle->click();
        EXPECT_TRUE(f.settings.general().errorReportsAsked);
        EXPECT_TRUE(f.settings.general().sendErrorReports);
        // Switching off again is an answer too: the setting returns to false while the question
        // stays marked as asked.
        toggle->click();
        EXPECT_FALSE(f.settings.general().sendErrorReports);
    }
    // Shown again later, it shows the answer and writes nothing.
    const GeneralSettings before = f.settings.general();
    WelcomeStep again(f.settings, true);
    again.show();
    EXPECT_FALSE(again.reportsRow()->switchControl()->isChecked());
    EXPECT_EQ(f.settings.general(), before);
    // Where reports cannot be sent there is no switch.
    WelcomeStep without(f.settings, false);
    EXPECT_FALSE(without.reportsRow());
}

// Walks the poll through one full life: not started, waiting, permission found, permission lost
// again, page gone. waiting() counts the sleeps still pending and requested records the length of
// those asked for so far.
TEST(ScreenRecordingStep, LooksForThePermissionEverySecondWhileShown)
{
    TourFixture f;
    f.permissions.granted = false;
    f.setGeneral(false, 1);
    OnboardingModel model(f.services());
    auto page = std::make_unique<ScreenRecordingStep>(model);
    EXPECT_TRUE(f.clock.requested.empty()) << "no poll before the page is on screen";
    page->show();
    // The first sleep is waited for before anything is checked, because the poll does not have to
    // start inside show() itself.
    ASSERT_TRUE(runUntil([&] { return f.clock.waiting() == 1; }));
    EXPECT_FALSE(page->grantedNow());
    EXPECT_TRUE(page->relaunchHint()->isHidden());
    EXPECT_EQ(f.clock.requested.front(), std::chrono::milliseconds(1000));
    f.permissions.granted = true;
    // Nothing happens when only the fake permission changes; the page notices it at the next
    // wake-up.
    f.clock.wake();
    ASSERT_TRUE(runUntil([&] { return page->grantedNow(); }));
    EXPECT_FALSE(page->relaunchHint()->isHidden());
    // The permission can also be taken away while the page is up, and the hint to relaunch must
    // then disappear again.
    f.permissions.granted = false;
    f.clock.wake();
    ASSERT_TRUE(runUntil([&] { return !page->grantedNow(); }));
    EXPECT_TRUE(page->relaunchHint()->isHidden());
    // Gone from the screen: the poll ends at its next wake-up and looks no more.
    ASSERT_TRUE(runUntil([&] { return f.clock.waiting() == 1; }));
    // The count is taken while one sleep is pending. After the page is destroyed, that sleep is
    // woken and must end without asking for another, so the count may not grow.
    const std::size_t sleeps = f.clock.requested.size();
    page.reset();
    f.clock.wake();
    ASSERT_TRUE(runUntil([&] { return f.clock.waiting() == 0; }));
    EXPECT_EQ(f.clock.requested.size(), sleeps);
}

// With the permission there from the start, the page has nothing to wait for: no sleep is
// requested and no relaunch is suggested.
TEST(ScreenRecordingStep, GrantedAtOpeningNeverPolls)
{
    TourFixture f;
    OnboardingModel model(f.services());
    ScreenRecordingStep page(model);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    EXPECT_FALSE(page.isPolling());
    EXPECT_TRUE(f.clock.requested.empty());
    EXPECT_TRUE(page.relaunchHint()->isHidden());
}

// Each click is compared with the store right away, as the page has no step that applies the
// choices later.
TEST(AfterCaptureStep, ChoicesAreWrittenAtOnce)
{
    TourFixture f;
    AfterCaptureStep page(f.settings, f.login);
    kestrin::SegmentedPicker* show = page.showPicker();
    ASSERT_EQ(show->buttons().size(), 3);
    EXPECT_EQ(show->buttons()[2]->text(), QStringLiteral("Nothing"));
    // The picker's order matters here: index 2 is "Nothing", and index 0 is the thumbnail choice
    // checked at the end.
    show->buttons()[2]->click();
    EXPECT_EQ(f.settings.screenshot().afterCapture, AfterCaptureAction::nothing);
    EXPECT_TRUE(show->buttons()[2]->isChecked());
    EXPECT_FALSE(show->buttons()[1]->isChecked());
    page.copySwitch()->click();
    // One click turns the setting off, so this and the next check rely on both switches starting
    // on.
    EXPECT_FALSE(f.settings.screenshot().copyToClipboard);
    page.saveSwitch()->click();
    EXPECT_FALSE(f.settings.screenshot().saveToFile);
    // A change made elsewhere (the settings window) shows here.
    f.settings.changeScreenshot([](ScreenshotSettings& s) { s.afterCapture = AfterCaptureAction::showThumbnail; });
    EXPECT_TRUE(show->buttons()[0]->isChecked());
}

// The switch must show the outcome and not the wish, since the login service can refuse a request
// or leave it waiting for approval.
TEST(AfterCaptureStep, TheLoginSwitchShowsWhatTheServiceReports)
{
    struct Case {
        FakeLoginItem::Mode mode;
        bool shown;
    };
    // A registration that needs approval counts as on. A failed one puts the switch back to off,
    // although the user has just turned it on.
    for (const Case& c : {Case{FakeLoginItem::Mode::registers, true}, Case{FakeLoginItem::Mode::needsApproval, true},
                          Case{FakeLoginItem::Mode::fails, false}}) {
        TourFixture f;
        f.login.mode = c.mode;
        AfterCaptureStep page(f.settings, f.login);
        EXPECT_FALSE(page.launchSwitch()->isChecked());
        page.launchSwitch()->click();
        // The wish reaches the service exactly once in all three modes, so the switch going back
        // after a failure must not send a second one.
        EXPECT_EQ(f.login.wishes, std::vector<bool>{true});
        EXPECT_EQ(page.launchSwitch()->isChecked(), c.shown) << int(c.mode);
        EXPECT_EQ(page.launches(), c.shown);
    }
    TourFixture f;
    // Approval was already pending before the page was made, so the switch has to be on without a
    // click.
    f.login.approval = true;
    AfterCaptureStep waiting(f.settings, f.login);
    EXPECT_TRUE(waiting.launchSwitch()->isChecked());
}

// The recorders are checked in row order first, then by changing the registry behind them while
// the page exists.
TEST(ShortcutsStep, RecordersShowTheLiveShortcutOrADash)
{
    TourFixture f;
    ShortcutsStep page(f.hotkeys);
    const QList<TourShortcutRecorder*>& recorders = page.recorders();
    ASSERT_EQ(recorders.size(), 4);
    EXPECT_EQ(recorders[0]->name().key, Hotkeys::captureArea.key);
    EXPECT_EQ(recorders[1]->name().key, Hotkeys::captureScrolling.key);
    // The third row edits the area recording's shortcut, although its title speaks of the screen.
    EXPECT_EQ(recorders[2]->name().key, Hotkeys::recordArea.key);
    EXPECT_EQ(recorders[3]->name().key, Hotkeys::captureText.key);
    // This relies on the default shortcut that the fixture's registry gives to the area capture.
    EXPECT_EQ(recorders[0]->text(), QStringLiteral("Alt+Shift+D"));
    // An empty optional clears the shortcut; the field's placeholder for no keys then appears as
    // the recorder's text.
    f.hotkeys.setShortcut(Hotkeys::captureArea, std::nullopt);
    EXPECT_EQ(recorders[0]->text(), QStringLiteral("—"));
    f.hotkeys.setShortcut(Hotkeys::captureArea, Shortcut{Qt::Key_A, Qt::ControlModifier | Qt::AltModifier});
    EXPECT_EQ(recorders[0]->text(), QStringLiteral("Ctrl+Alt+A"));
    // No other action has these keys yet, so there is no warning to show.
    EXPECT_EQ(recorders[0]->warning(), QString());
    // The settings' clash check: the same keys on another action show under the recorder.
    f.hotkeys.setShortcut(Hotkeys::recordArea, Shortcut{Qt::Key_A, Qt::ControlModifier | Qt::AltModifier});
    // The clash is reported on both sides: the recorder that had the keys first warns as well,
    // though its own shortcut did not change.
    EXPECT_FALSE(recorders[0]->warning().isEmpty());
    EXPECT_FALSE(recorders[2]->warning().isEmpty());
}

// Checks that the page's text follows the shortcut and that its two states swap when the capture
// arrives.
TEST(FirstCaptureStep, NamesTheAreaShortcutAndWaitsForTheCapture)
{
    TourFixture f;
    f.setGeneral(false, 5);
    OnboardingModel model(f.services());
    FirstCaptureStep page(model, f.hotkeys);
    EXPECT_TRUE(page.subtitleLabel()->text().startsWith(QStringLiteral("Press Alt+Shift+D and drag")))
        << page.subtitleLabel()->text().toStdString();
    // The page is already built, so the subtitle has to be written again when the registry
    // changes.
    f.hotkeys.setShortcut(Hotkeys::captureArea, std::nullopt);
    EXPECT_TRUE(page.subtitleLabel()->text().startsWith(QStringLiteral("Press — and drag")));
    EXPECT_FALSE(page.waitingRow()->isHidden());
    // It is the widget around the done row that is hidden, so asking the row itself would not tell
    // the two states apart.
    EXPECT_TRUE(page.doneRow()->parentWidget()->isHidden());
    model.noteCapture();
    EXPECT_TRUE(page.waitingRow()->isHidden());
    EXPECT_FALSE(page.doneRow()->parentWidget()->isHidden());
}

// Drives the picker through a hand-made binding, whose parts are the reader, the writer and an
// empty change listener.
TEST(DrawingStylePicker, TilesChooseTheStyleAndShareOnePictureEach)
{
    // Starting on the second style makes the click on the first tile a real change.
    DrawingStyle chosen = DrawingStyle::pencil;
    int writes = 0;
    DrawingStylePicker picker({[&] { return chosen; }, [&](const DrawingStyle& style) {
                                   chosen = style;
                                   ++writes;
                               },
                               {}});
    const QList<kestrin::ChoiceTile*>& tiles = picker.tiles()->tiles();
    ASSERT_EQ(tiles.size(), 2);
    EXPECT_FALSE(tiles[0]->isSelected());
    EXPECT_TRUE(tiles[1]->isSelected());
    tiles[0]->click();
    EXPECT_EQ(chosen, DrawingStyle::classic);
    EXPECT_EQ(writes, 1);
    // The binding has no listener here, so the picker must update its selection by itself after
    // writing.
    EXPECT_TRUE(tiles[0]->isSelected());
    EXPECT_FALSE(tiles[1]->isSelected());
    // The two pictures differ, are half the canvas in points, and are made once.
    const QImage& classic = DrawingStylePicker::preview(DrawingStyle::classic);
    const QImage& pencil = DrawingStylePicker::preview(DrawingStyle::pencil);
    ASSERT_FALSE(classic.isNull());
    // The size is taken in device-independent units, so it stays the same whatever pixel ratio the
    // picture was drawn with.
    EXPECT_EQ(classic.deviceIndependentSize().toSize(), QSize(180, 65));
    EXPECT_NE(classic, pencil);
    // The addresses are compared, not the pixels: a second call must return the very same stored
    // picture.
    EXPECT_EQ(&DrawingStylePicker::preview(DrawingStyle::classic), &classic);
    // Making another picker must not replace the stored pictures either, which the next line
    // checks by address again.
    DrawingStylePicker second({[&] { return chosen; }, [](const DrawingStyle&) { }, {}});
    EXPECT_EQ(&DrawingStylePicker::preview(DrawingStyle::pencil), &pencil);
}

/*
 * Checks the tour's model without any window: where it starts, which steps it opens, what it
 * stores and when it counts as finished. Each test sets the stored progress and the fake
 * permission in a TourFixture first and builds the model afterwards, because the model keeps the
 * permission it found when it was made. Changing the fake later therefore tests that the model
 * does not follow it.
 */
#include "KestrinKit/KestrinSettingsUI/OnboardingFlow.h"
#include "Tarnwick/Onboarding/OnboardingModel.h"
#include "TourFakes.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

TEST(OnboardingModel, StartsWhereTheStoredProgressAndThePermissionSay)
{
    struct Case {
        bool finished;
        qint64 step;
        bool granted;
        TourStep start;
    };
    // A finished tour starts at Screen Recording whatever step was stored. A stored step 1 moves
    // on to 2 once the permission is there, and stays at 1 without it. Numbers outside the steps,
    // 9 and -1, fall back to the first step. The last case shows that a stored step 5 is kept even
    // without the permission.
    for (const Case& c : {Case{false, 0, true, TourStep::welcome}, Case{false, 0, false, TourStep::welcome},
                          Case{true, 4, false, TourStep::screenRecording}, Case{true, 0, true, TourStep::screenRecording},
                          Case{false, 1, true, TourStep::morePermissions}, Case{false, 1, false, TourStep::screenRecording},
                          Case{false, 4, true, TourStep::afterCapture}, Case{false, 9, true, TourStep::welcome},
                          Case{false, -1, true, TourStep::welcome}, Case{false, 5, false, TourStep::firstCapture}}) {
        TourFixture f;
        f.setGeneral(c.finished, c.step);
        f.permissions.granted = c.granted;
        OnboardingModel model(f.services());
        EXPECT_EQ(model.flow().index(), int(c.start)) << c.finished << " " << c.step << " " << c.granted;
        EXPECT_EQ(model.flow().steps().size(), 6);
        EXPECT_EQ(model.screenRecordingGranted(), c.granted);
        EXPECT_FALSE(model.captured());
    }
}

TEST(OnboardingModel, WithoutThePermissionOnlyTheFirstTwoStepsOpenAndRelaunchGoesOn)
{
    TourFixture f;
    f.permissions.granted = false;
    OnboardingModel model(f.services());
    kestrin::OnboardingFlow& flow = model.flow();
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(flow.canOpen(i), i <= 1) << i;
    // Going back starts to be possible at step 2; from step 1 there is no way back to Hello.
    EXPECT_FALSE(flow.canGoBack(1));
    EXPECT_TRUE(flow.canGoBack(2));
    model.goOn();
    EXPECT_EQ(flow.index(), 1);
    EXPECT_EQ(f.settings.general().onboardingStep, 1);
    EXPECT_FALSE(model.canGoOn());
    // A second attempt while blocked must leave the step where it is.
    model.goOn();
    EXPECT_EQ(flow.index(), 1);
    // A permission granted since does not open the later steps: that needs the relaunch.
    f.permissions.granted = true;
    model.goOn();
    EXPECT_EQ(flow.index(), 1);
    // The stored step is set back to 0 first, so the 1 found below can only come from relaunch()
    // writing it.
    f.settings.changeGeneral([](GeneralSettings& g) { g.onboardingStep = 0; });
    model.relaunch();
    EXPECT_EQ(f.relauncher.relaunches, 1);
    EXPECT_EQ(f.settings.general().onboardingStep, 1);
    // After the relaunch, with the permission, the tour goes on with the next step.
    OnboardingModel relaunched(f.services());
    EXPECT_EQ(relaunched.step(), TourStep::morePermissions);
    EXPECT_TRUE(relaunched.flow().canOpen(5));
}

TEST(OnboardingModel, EveryMoveIsStored)
{
    TourFixture f;
    OnboardingModel model(f.services());
    model.goOn();
    model.goOn();
    EXPECT_EQ(f.settings.general().onboardingStep, 2);
    // The store follows the current step and not the furthest one reached, so going back lowers it
    // from 2 to 1.
    model.flow().back();
    EXPECT_EQ(f.settings.general().onboardingStep, 1);
    // The flow opens any step its rule allows, reached or not (the sidebar asks for reached ones).
    model.flow().go(4);
    EXPECT_EQ(f.settings.general().onboardingStep, 4);
    EXPECT_FALSE(f.settings.general().onboardingFinished);
}

TEST(OnboardingModel, ACaptureCountsOnlyOnTheLastStep)
{
    TourFixture f;
    f.setGeneral(false, 4);
    OnboardingModel model(f.services());
    QSignalSpy changed(&model, &OnboardingModel::capturedChanged);
    // On step 4 the capture is dropped, not remembered: after the move to step 5 it takes a new
    // one to count.
    model.noteCapture();
    EXPECT_FALSE(model.captured());
    model.goOn();
    ASSERT_EQ(model.step(), TourStep::firstCapture);
    model.noteCapture();
    // The second capture changes nothing, so the signal count below stays at 1.
    model.noteCapture();
    EXPECT_TRUE(model.captured());
    EXPECT_EQ(changed.count(), 1);
}

TEST(OnboardingModel, FinishMarksTheTourOnlyWithThePermissionAtOpening)
{
    for (const bool granted : {true, false}) {
        TourFixture f;
        f.setGeneral(false, 5);
        f.permissions.granted = granted;
        OnboardingModel model(f.services());
        int finishes = 0;
        model.onFinish = [&] { ++finishes; };
        // Granted meanwhile: still not finished, the relaunch comes first.
        f.permissions.granted = true;
        // On the last step goOn() calls onFinish in both cases, so the tour closes either way.
        // Whether it is stored as finished depends on the permission at opening.
        model.goOn();
        EXPECT_EQ(finishes, 1) << granted;
        EXPECT_EQ(f.settings.general().onboardingFinished, granted);
    }
}

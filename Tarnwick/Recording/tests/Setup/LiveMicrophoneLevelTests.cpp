// The set-up's microphone against the test desktop's sound server (its sine source).
#include "Tarnwick/Recording/Setup/LiveMicrophoneLevelMonitor.h"
#include "Tarnwick/Recording/Setup/MicrophoneChip.h"
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"
#include "Tarnwick/Recording/Setup/RecordingSetupPanel.h"
#include "Tarnwick/Recording/Setup/RecordingSetupView.h"
#include "tests/support/RunUntil.h"

#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tarnwick;
using brackwen::testing::runUntil;

namespace {

// The pointers are parameters and so are copied into the coroutine's frame, where a lambda's
// captures would not be. What they point to must outlive the task.
QCoro::Task<> chooseInto(RecordingSetupPanel* panel, std::optional<RecordingChoice>* answered)
{
    *answered = co_await panel->choose(GlobalRect(100, 100, 400, 300), std::nullopt, CoordinateSpace{800});
}

} // namespace

TEST(LiveMicrophoneLevelTest, TheMenuListsTheSineSourceAndItsLevelMoves)
{
    // Stops here with a hint about the script, since without a server the later waits could not
    // succeed.
    ASSERT_FALSE(qEnvironmentVariable("PULSE_SERVER").isEmpty()) << "no sound server: run under scripts/test-desktop";
    const MicrophoneChoices choices = MicrophoneChoices::current();
    const auto sine = std::find_if(choices.devices.begin(), choices.devices.end(), [](const Microphones::Device& d) {
        return d.id == QStringLiteral("brackwen_microphone");
    });
    ASSERT_NE(sine, choices.devices.end()) << "the test desktop's sine source is not listed";

    RecordingSettings settings;
    // Begins without a microphone, so a level above 0 later can only come from the device chosen
    // in the menu.
    settings.recordsMicrophone = false;
    RecordingSetupPanel panel(std::make_unique<RecordingSetupModel>(Size{400, 300}, true, settings, choices,
                                                                    LiveMicrophoneLevelMonitor::factory()),
                              nullptr, [](std::optional<quint32>) { return GlobalRect(0, 0, 1280, 800); });
    std::optional<RecordingChoice> answered;
    auto choosing = chooseInto(&panel, &answered);
    EXPECT_FLOAT_EQ(panel.model().level(), 0) << "no microphone: no level";

    QTest::mouseClick(panel.view().microphoneChip(), Qt::LeftButton);
    QMenu* menu = panel.view().microphoneMenu();
    ASSERT_TRUE(runUntil([&] { return menu->isVisible(); }));
    QAction* entry = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == sine->name)
            entry = action;
    }
    ASSERT_NE(entry, nullptr);
    entry->trigger();
    // trigger() runs the action without closing the menu as a click would, so the menu is closed
    // by hand.
    menu->close();
    EXPECT_EQ(panel.view().microphoneChip()->name(), sine->name);
    // A real stream has to open before its first level comes, so this wait has a long limit of its
    // own. The chip is waited for separately, as it follows the model.
    EXPECT_TRUE(runUntil([&] { return panel.model().level() > 0.05f; }, 10000)) << "the sine's level never came";
    EXPECT_TRUE(runUntil([&] { return panel.view().microphoneChip()->level().value_or(0) > 0.05f; }));

    panel.done(RecordingChoice::cancelled);
    // The level falls to 0 within done(), before the loop turns again, although the sine goes on
    // sounding.
    EXPECT_FLOAT_EQ(panel.model().level(), 0);
    // The coroutine still writes into answered, so it has to finish before the locals go.
    ASSERT_TRUE(runUntil([&] { return answered.has_value(); }));
}

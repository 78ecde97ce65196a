/*
 * Puts a recording prompt up on a fixed screen of 1280 by 800 and checks where it stands, what it
 * answers and what it then writes into the settings. A coroutine awaits choose() and keeps the
 * result in an optional. The panel is inspected while that wait is open, then answered by a key, a
 * button or done(). The result arrives through the event loop, so the tests turn the loop until
 * the optional is filled before they read it.
 */
#include "Tarnwick/Recording/RecordingPrompt.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "tests/support/RunUntil.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnwick;
using brackwen::testing::runUntil;

namespace {

// The asked-for display is ignored, so the positions expected below do not depend on the machine's
// own screens.
GlobalRect screen(std::optional<quint32>)
{
    return GlobalRect(0, 0, 1280, 800);
}

} // namespace

TEST(RecordingPromptTest, KeysAndButtonsAnswerTheChoiceAndOnlyAChosenGIFChangesTheSetting)
{
    // storedGIF is the setting before the prompt and gifAfter the one after apply(). The video
    // rows expect false even where true was stored; the cancelled rows expect the stored value
    // back.
    const struct {
        const char* name;
        std::optional<Qt::Key> key;
        const char* button;
        bool storedGIF;
        RecordingChoice choice;
        bool gifAfter;
    } cases[] = {
        {"Return", Qt::Key_Return, nullptr, true, RecordingChoice::video, false},
        {"Enter", Qt::Key_Enter, nullptr, false, RecordingChoice::video, false},
        {"Escape", Qt::Key_Escape, nullptr, true, RecordingChoice::cancelled, true},
        {"Escape without GIF", Qt::Key_Escape, nullptr, false, RecordingChoice::cancelled, false},
        {"Record", std::nullopt, "Record", true, RecordingChoice::video, false},
        {"GIF", std::nullopt, "GIF", false, RecordingChoice::gif, true},
        {"Cancel", std::nullopt, "Cancel", true, RecordingChoice::cancelled, true},
    };
    for (const auto& c : cases) {
        RecordingSettings settings;
        settings.recordsGIF = c.storedGIF;
        RecordingPrompt prompt(400, 300, settings, screen);
        bool ready = false;
        prompt.setOnReady([&] { ready = true; });
        std::optional<RecordingChoice> answered;
        auto choosing = [&]() -> QCoro::Task<> {
            answered = co_await prompt.choose(GlobalRect(100, 100, 400, 300), std::nullopt, CoordinateSpace{800});
        }();
        ASSERT_TRUE(prompt.panel().isVisible()) << c.name;
        // Centred 14 points under the area.
        EXPECT_EQ(prompt.panel().y(), 414) << c.name;
        // The area's middle is 100 + 400 / 2 = 300. A panel of odd width misses it by half a
        // point, which the tolerance of 1 allows. The 414 above is the area's bottom edge, 100 +
        // 300, plus 14.
        EXPECT_NEAR(prompt.panel().x() + prompt.panel().width() / 2.0, 300, 1) << c.name;
        EXPECT_TRUE(runUntil([&] { return ready; })) << c.name;
        if (c.key) {
            QTest::keyClick(prompt.panel().content(), *c.key);
        } else {
            // Buttons are found by their text. If none matched, nothing would answer and the wait
            // below would fail.
            for (QPushButton* button : prompt.panel().findChildren<QPushButton*>()) {
                if (button->text() == QLatin1String(c.button))
                    button->click();
            }
        }
        ASSERT_TRUE(runUntil([&] { return answered.has_value(); })) << c.name;
        EXPECT_EQ(*answered, c.choice) << c.name;
        EXPECT_FALSE(prompt.panel().isVisible()) << c.name;
        RecordingSettings after = settings;
        prompt.apply(after);
        EXPECT_EQ(after.recordsGIF, c.gifAfter) << c.name;
        // Puts back the one field apply() may change, so that comparing the whole struct catches a
        // write to some other field.
        after.recordsGIF = settings.recordsGIF;
        EXPECT_EQ(after, settings) << c.name << ": nothing else is written";
    }
}

TEST(RecordingPromptTest, ADoneFromTheOwnerAnswersCancelledOnceAndShowsTheSize)
{
    RecordingPrompt prompt(400, 300, RecordingSettings(), screen);
    std::optional<RecordingChoice> answered;
    auto choosing = [&]() -> QCoro::Task<> {
        answered = co_await prompt.choose(GlobalRect(100, 100, 400, 300), std::nullopt, CoordinateSpace{800});
    }();
    const auto labels = prompt.panel().findChildren<QLabel*>();
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("400 × 300"));
    // The label has to follow at once: no event loop runs between this call and the check.
    prompt.setWidth(421);
    EXPECT_EQ(labels[0]->text(), QStringLiteral("421 × 300"));
    prompt.done(RecordingChoice::cancelled);
    // Comes without a turn of the loop after the first done() and names another choice, so it
    // would show if the later call won.
    prompt.done(RecordingChoice::video);
    ASSERT_TRUE(runUntil([&] { return answered.has_value(); }));
    EXPECT_EQ(*answered, RecordingChoice::cancelled);
}

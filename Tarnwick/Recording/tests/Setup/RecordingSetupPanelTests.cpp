#include "Tarnwick/Recording/Setup/RecordingSetupPanel.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Recording/CircleButton.h"
#include "Tarnwick/Recording/Setup/KindSwitch.h"
#include "Tarnwick/Recording/Setup/MicrophoneChip.h"
#include "Tarnwick/Recording/Setup/RecordButton.h"
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"
#include "Tarnwick/Recording/Setup/RecordingSetupView.h"
#include "Tarnwick/Recording/tests/Setup/FakeLevelMonitor.h"
#include "tests/support/RunUntil.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnwick;
using brackwen::testing::runUntil;
using tarnwick::testing::MonitorLog;

namespace {

GlobalRect screen(std::optional<quint32>)
{
    return GlobalRect(0, 0, 1280, 800);
}

const MicrophoneChoices devices{{{QStringLiteral("usb.mic"), QStringLiteral("USB Microphone")}},
                                QStringLiteral("Built-in Audio"), true};

struct Chooser {
    explicit Chooser(const RecordingSettings& settings = RecordingSettings(), bool editable = true)
        : panel(std::make_unique<RecordingSetupModel>(Size{400, 300}, editable, settings, devices, log.factory()),
                [this](int width, int height) { sizes.emplace_back(width, height); }, screen)
    {
    }

    // Starts choosing and waits until the panel holds the keys.
    void choose(GlobalRect near = GlobalRect(100, 100, 400, 300))
    {
        bool ready = false;
        panel.setOnReady([&] { ready = true; });
        choosing.emplace(run(near));
        ASSERT_TRUE(runUntil([&] { return ready; }));
    }
    bool answer() { return runUntil([&] { return answered.has_value(); }); }
    // A member, so that the coroutine keeps what it needs (a lambda's captures would go).
    QCoro::Task<> run(GlobalRect near) { answered = co_await panel.choose(near, std::nullopt, CoordinateSpace{800}); }

    // A done() resumes the waiting choose on the next turn of the loop: it must come before
    // the task (and its frame) go.
    ~Chooser()
    {
        if (choosing && !panel.isChoosing())
            answer();
    }

    MonitorLog log;
    std::vector<std::pair<int, int>> sizes;
    RecordingSetupPanel panel;
    std::optional<QCoro::Task<>> choosing;
    std::optional<RecordingChoice> answered;
};

} // namespace

TEST(RecordingSetupPanelTest, KeysAndTheRecordButtonAnswerAndDoneStopsTheLevel)
{
    const struct {
        const char* name;
        bool switchOnGIF;
        std::optional<Qt::Key> key;
        Qt::KeyboardModifiers modifiers;
        RecordingChoice choice;
    } cases[] = {
        {"Return", false, Qt::Key_Return, {}, RecordingChoice::video},
        {"Return with GIF chosen", true, Qt::Key_Return, {}, RecordingChoice::gif},
        {"keypad Enter", false, Qt::Key_Enter, Qt::KeypadModifier, RecordingChoice::video},
        {"Alt+Return", false, Qt::Key_Return, Qt::AltModifier, RecordingChoice::gif},
        {"Escape", true, Qt::Key_Escape, {}, RecordingChoice::cancelled},
        {"record button", false, std::nullopt, {}, RecordingChoice::video},
        {"record button with GIF chosen", true, std::nullopt, {}, RecordingChoice::gif},
    };
    for (const auto& c : cases) {
        RecordingSettings settings;
        settings.recordsMicrophone = true;
        Chooser setup(settings);
        setup.panel.model().setMakesGIF(c.switchOnGIF);
        setup.choose();
        ASSERT_TRUE(setup.panel.panel().isVisible()) << c.name;
        EXPECT_EQ(setup.log.calls.value(0), QStringLiteral("listen <default>")) << c.name;
        setup.log.send(0.3f);
        EXPECT_FLOAT_EQ(setup.panel.model().level(), 0.3f) << c.name;
        if (c.key)
            QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : setup.panel.panel().content(),
                            *c.key, c.modifiers);
        else
            QTest::mouseClick(setup.panel.view().recordButton(), Qt::LeftButton);
        ASSERT_TRUE(setup.answer()) << c.name;
        EXPECT_EQ(*setup.answered, c.choice) << c.name;
        EXPECT_FALSE(setup.panel.panel().isVisible()) << c.name;
        EXPECT_FALSE(setup.panel.isChoosing()) << c.name;
        EXPECT_EQ(setup.log.calls.last(), QStringLiteral("stop")) << c.name;
        EXPECT_FLOAT_EQ(setup.panel.model().level(), 0) << c.name;
        // Alt+Return records a GIF without turning the switch.
        RecordingSettings after;
        setup.panel.apply(after);
        EXPECT_EQ(after.recordsGIF, c.switchOnGIF) << c.name;
    }
}

TEST(RecordingSetupPanelTest, TypedSizeCountsWhenReturnEndsTheTyping)
{
    Chooser setup;
    setup.choose();
    QLineEdit* width = setup.panel.view().widthField();
    QLineEdit* height = setup.panel.view().heightField();
    ASSERT_NE(width, nullptr);
    ASSERT_NE(height, nullptr);
    EXPECT_EQ(width->text(), QStringLiteral("400"));
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(width, QStringLiteral("640"));
    QTest::keyClick(width, Qt::Key_Tab);
    ASSERT_TRUE(height->hasFocus());
    height->selectAll();
    QTest::keyClicks(height, QStringLiteral("480.6"));
    QTest::keyClick(height, Qt::Key_Return);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(*setup.answered, RecordingChoice::video);
    ASSERT_FALSE(setup.sizes.empty());
    EXPECT_EQ(setup.sizes.back(), std::pair(640, 481));
    EXPECT_EQ(setup.panel.width(), 640);
    EXPECT_EQ(setup.panel.height(), 481);
}

TEST(RecordingSetupPanelTest, SizeFieldsShowTheSizeTakenAndRefuseWhatIsNoNumber)
{
    Chooser setup;
    setup.choose();
    QLineEdit* width = setup.panel.view().widthField();
    width->setText(QStringLiteral("wide"));
    emit width->editingFinished();
    EXPECT_EQ(width->text(), QStringLiteral("400")) << "not a number: the size held comes back";
    EXPECT_TRUE(setup.sizes.empty());
    // The owner (the frame) settles on another size: the field shows it, and the owner hears it.
    setup.panel.setWidth(512);
    EXPECT_EQ(width->text(), QStringLiteral("512"));
    EXPECT_EQ(setup.sizes.back(), std::pair(512, 300));
    setup.panel.done(RecordingChoice::cancelled);
    EXPECT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, ReturnInAnotherWindowOfTheApplicationAlsoRecords)
{
    Chooser setup;
    setup.choose();
    QLineEdit other;
    other.show();
    QTest::keyClick(&other, Qt::Key_Return);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(*setup.answered, RecordingChoice::video);
    QTest::keyClick(&other, Qt::Key_Escape);
    EXPECT_EQ(*setup.answered, RecordingChoice::video) << "keys pass on once the set-up is done";
}

TEST(RecordingSetupPanelTest, TypingInAnotherActiveWindowOfTheApplicationFillsThePanelsFields)
{
    Chooser setup;
    setup.choose();
    // The frame the area was drawn in may stay the active window.
    QLineEdit other;
    other.show();
    QLineEdit* width = setup.panel.view().widthField();
    QLineEdit* height = setup.panel.view().heightField();
    width->setFocus();
    width->selectAll();
    QTest::keyClicks(&other, QStringLiteral("640"));
    QTest::keyClick(&other, Qt::Key_Tab);
    QTest::keyClicks(&other, QStringLiteral("480"));
    EXPECT_EQ(other.text(), QString());
    EXPECT_EQ(width->text(), QStringLiteral("640"));
    EXPECT_EQ(height->text(), QStringLiteral("480")) << "Tab moved on to the height";
    QTest::keyClick(&other, Qt::Key_Return);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(setup.panel.width(), 640);
    EXPECT_EQ(setup.panel.height(), 480);
    QTest::keyClicks(&other, QStringLiteral("12"));
    EXPECT_EQ(other.text(), QStringLiteral("12")) << "keys stay where they are typed once the set-up is done";
}

TEST(RecordingSetupPanelTest, TypingWhileThePanelHoldsTheKeyboardFillsItsFields)
{
    // Holding the keyboard, Qt hands every key to the view that holds it, not to the
    // focused field; the keypad's Enter ends the typing as Return does.
    for (const bool active : {true, false}) {
        Chooser setup;
        setup.choose();
        QLineEdit other;
        if (!active) {
            other.show();
            other.activateWindow();
        }
        RecordingSetupView& view = setup.panel.view();
        QTest::keyClicks(&view, QStringLiteral("640"));
        QTest::keyClick(&view, Qt::Key_Tab);
        QTest::keyClicks(&view, QStringLiteral("480"));
        EXPECT_EQ(view.widthField()->text(), QStringLiteral("640")) << active;
        EXPECT_EQ(view.heightField()->text(), QStringLiteral("480")) << active;
        QTest::keyClick(&view, Qt::Key_Enter, Qt::KeypadModifier);
        ASSERT_TRUE(setup.answer()) << active;
        EXPECT_EQ(*setup.answered, RecordingChoice::video) << active;
        EXPECT_EQ(setup.panel.width(), 640) << active;
        EXPECT_EQ(setup.panel.height(), 480) << "the height being typed counts; active: " << active;
        ASSERT_FALSE(setup.sizes.empty()) << active;
        EXPECT_EQ(setup.sizes.back(), std::pair(640, 480)) << active;
    }
}

TEST(RecordingSetupPanelTest, ASecondDoneHidesAndStopsAgainButAnswersOnce)
{
    Chooser setup;
    setup.choose();
    // Placed centred 14 points under the area.
    EXPECT_EQ(setup.panel.panel().y(), 414);
    EXPECT_NEAR(setup.panel.panel().x() + setup.panel.panel().width() / 2.0, 300, 1);
    setup.panel.done(RecordingChoice::cancelled);
    setup.panel.done(RecordingChoice::video);
    ASSERT_TRUE(setup.answer());
    EXPECT_EQ(*setup.answered, RecordingChoice::cancelled);
    EXPECT_EQ(setup.log.calls, QStringList({"listen <default>", "stop", "stop"})) << "stopped by each done";
    EXPECT_FALSE(setup.panel.panel().isVisible());
}

TEST(RecordingSetupPanelTest, TheViewShowsAndWritesTheModel)
{
    RecordingSettings settings;
    settings.recordsMicrophone = true;
    settings.recordsSystemAudio = true;
    Chooser setup(settings);
    setup.choose();
    RecordingSetupView& view = setup.panel.view();
    RecordingSetupModel& model = setup.panel.model();

    // The computer-sound toggle flips its field and its symbol.
    EXPECT_EQ(view.soundToggle()->shownSymbol(), QStringLiteral("speaker.wave.2"));
    QTest::mouseClick(view.soundToggle(), Qt::LeftButton);
    EXPECT_FALSE(model.systemAudio());
    EXPECT_EQ(view.soundToggle()->shownSymbol(), QStringLiteral("speaker.slash"));
    QTest::mouseClick(view.cursorToggle(), Qt::LeftButton);
    EXPECT_EQ(view.cursorToggle()->shownSymbol(), QStringLiteral("cursorarrow")) << "no off symbol: the same";
    EXPECT_FALSE(model.cursor());

    // The GIF side changes the record button's texts at once.
    QTest::mouseClick(view.kindSwitch(), Qt::LeftButton, {}, view.kindSwitch()->side(true).center());
    EXPECT_TRUE(model.makesGIF());
    EXPECT_EQ(view.recordButton()->accessibleName(), QStringLiteral("Record GIF"));

    // The microphone menu: off, a divider, the default, every device.
    EXPECT_EQ(view.microphoneChip()->name(), QStringLiteral("Built-in Audio"));
    EXPECT_TRUE(view.microphoneChip()->level().has_value());
    QTest::mouseClick(view.microphoneChip(), Qt::LeftButton);
    QMenu* menu = view.microphoneMenu();
    ASSERT_TRUE(runUntil([&] { return menu->isVisible(); }));
    const QList<QAction*> entries = menu->actions();
    ASSERT_EQ(entries.size(), 4);
    EXPECT_EQ(entries[0]->text(), QStringLiteral("Do Not Record Microphone"));
    EXPECT_TRUE(entries[1]->isSeparator());
    EXPECT_EQ(entries[2]->text(), QStringLiteral("System Default Microphone"));
    EXPECT_TRUE(entries[2]->isChecked());
    EXPECT_EQ(entries[3]->text(), QStringLiteral("USB Microphone"));
    // Return in the open menu belongs to the menu, not to the set-up.
    QTest::keyClick(menu, Qt::Key_Escape);
    ASSERT_TRUE(runUntil([&] { return !menu->isVisible(); }));
    EXPECT_FALSE(setup.answered.has_value());
    entries[3]->trigger();
    EXPECT_EQ(model.microphone(), QStringLiteral("usb.mic"));
    EXPECT_EQ(setup.log.calls.last(), QStringLiteral("listen usb.mic"));
    entries[0]->trigger();
    EXPECT_FALSE(view.microphoneChip()->isOn());
    EXPECT_EQ(view.microphoneChip()->name(), QStringLiteral("No microphone"));
    EXPECT_FALSE(view.microphoneChip()->level().has_value()) << "no bars without a microphone";
    setup.panel.done(RecordingChoice::cancelled);
    EXPECT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, AssistiveToolsReadTheTogglesOnOrOffAndPressThem)
{
    RecordingSettings settings;
    settings.recordsSystemAudio = true;
    settings.showsClicks = false;
    settings.showsCursor = true;
    Chooser setup(settings);
    setup.choose();
    RecordingSetupView& view = setup.panel.view();
    RecordingSetupModel& model = setup.panel.model();
    struct Toggle {
        CircleButton* button;
        bool (RecordingSetupModel::*field)() const;
        QString name;
    };
    const std::vector<Toggle> toggles{
        {view.soundToggle(), &RecordingSetupModel::systemAudio, QStringLiteral("Computer sound")},
        {view.clicksToggle(), &RecordingSetupModel::clicks, QStringLiteral("Highlight clicks")},
        {view.cursorToggle(), &RecordingSetupModel::cursor, QStringLiteral("Show cursor")},
    };
    const auto onOff = [](bool on) { return on ? QStringLiteral("On") : QStringLiteral("Off"); };
    for (const Toggle& toggle : toggles) {
        SCOPED_TRACE(toggle.name.toStdString());
        QAccessibleInterface* access = QAccessible::queryAccessibleInterface(toggle.button);
        ASSERT_NE(access, nullptr);
        EXPECT_EQ(access->role(), QAccessible::Button);
        EXPECT_EQ(access->text(QAccessible::Name), toggle.name);
        const bool before = (model.*toggle.field)();
        EXPECT_EQ(access->text(QAccessible::Value), onOff(before));
        ASSERT_NE(access->actionInterface(), nullptr);
        access->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
        EXPECT_EQ((model.*toggle.field)(), !before) << "the press flips the field as a click does";
        EXPECT_EQ(access->text(QAccessible::Value), onOff(!before));
    }
    setup.panel.done(RecordingChoice::cancelled);
    EXPECT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, TheSwitchSidesArePressableSelectableButtonsAndFollowTheKeyboard)
{
    Chooser setup;
    setup.choose();
    RecordingSetupView& view = setup.panel.view();
    RecordingSetupModel& model = setup.panel.model();
    QAccessibleInterface* access = QAccessible::queryAccessibleInterface(view.kindSwitch());
    ASSERT_NE(access, nullptr);
    ASSERT_EQ(access->childCount(), 2);
    QAccessibleInterface* video = access->child(0);
    QAccessibleInterface* gif = access->child(1);
    ASSERT_TRUE(video && gif);
    EXPECT_EQ(video->text(QAccessible::Name), QStringLiteral("Video"));
    EXPECT_EQ(gif->text(QAccessible::Name), QStringLiteral("GIF"));
    EXPECT_EQ(gif->role(), QAccessible::Button);
    EXPECT_EQ(access->indexOfChild(gif), 1);
    EXPECT_EQ(gif->parent(), access);
    EXPECT_EQ(access->childAt(gif->rect().center().x(), gif->rect().center().y()), gif);
    EXPECT_TRUE(video->state().selected);
    EXPECT_FALSE(gif->state().selected);

    ASSERT_NE(gif->actionInterface(), nullptr);
    gif->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(model.makesGIF());
    EXPECT_EQ(view.recordButton()->accessibleName(), QStringLiteral("Record GIF")) << "as a click does";
    EXPECT_TRUE(gif->state().selected);
    EXPECT_FALSE(video->state().selected);

    // Reached with Shift+Tab from the width field; Left and Right press a side, Space the other one.
    ASSERT_NE(view.widthField(), nullptr);
    QTest::keyClick(view.widthField(), Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(view.focusWidget(), view.kindSwitch());
    QTest::keyClick(view.kindSwitch(), Qt::Key_Left);
    EXPECT_FALSE(model.makesGIF());
    QTest::keyClick(view.kindSwitch(), Qt::Key_Right);
    EXPECT_TRUE(model.makesGIF());
    QTest::keyClick(view.kindSwitch(), Qt::Key_Space);
    EXPECT_FALSE(model.makesGIF());
    EXPECT_TRUE(video->state().selected);
    setup.panel.done(RecordingChoice::cancelled);
    EXPECT_TRUE(setup.answer());
}

TEST(RecordingSetupPanelTest, AWindowOrDisplayShowsItsSizeAsText)
{
    Chooser setup(RecordingSettings(), false);
    setup.panel.setWidth(1512);
    setup.panel.setHeight(1982);
    EXPECT_EQ(setup.panel.view().widthField(), nullptr);
    ASSERT_NE(setup.panel.view().sizeLabel(), nullptr);
    EXPECT_EQ(setup.panel.view().sizeLabel()->text(), QStringLiteral("1512 × 1982"));
}

TEST(RecordingSetupPanelTest, WithoutAccessTheChipShowsTheNameButNoBars)
{
    RecordingSettings settings;
    settings.recordsMicrophone = true;
    MonitorLog log;
    MicrophoneChoices refused = devices;
    refused.allowed = false;
    RecordingSetupPanel panel(std::make_unique<RecordingSetupModel>(Size{10, 10}, true, settings, refused,
                                                                    log.factory()),
                              nullptr, screen);
    EXPECT_EQ(panel.view().microphoneChip()->name(), QStringLiteral("Built-in Audio"));
    EXPECT_FALSE(panel.view().microphoneChip()->level().has_value());
}

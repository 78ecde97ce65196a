/*
 * Drives the settings controls as a user would, by clicks, keys and menu entries, and checks the
 * store, the fakes and the other controls afterwards. Most flows go both ways: a control writes
 * the store, and a change of the store reaches a control that already exists. One test goes on to
 * the defaults file, which is written later than the memory and so has to be waited for.
 */
#include "SettingsTestSupport.h"

#include "KestrinKit/KestrinSettingsUI/MenuLabel.h"
#include "KestrinKit/KestrinSettingsUI/MenuPicker.h"
#include "KestrinKit/KestrinSettingsUI/SegmentedPicker.h"
#include "KestrinKit/KestrinSettingsUI/SwitchControl.h"
#include "Tarnwick/Core/Text/FileNameTemplate.h"
#include "Tarnwick/SettingsUI/CoverColorWell.h"
#include "Tarnwick/SettingsUI/LaunchAtLoginToggle.h"
#include "Tarnwick/SettingsUI/ShutterSoundPicker.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSlider>
#include <QTest>

namespace tarnwick::testing {

namespace {

class SettingsControlsTest : public SettingsFixture { };

// Finds a menu entry by its exact text. When there is none, it records a failure with the title
// and returns null.
QAction* entry(kestrin::MenuPicker& picker, const QString& title)
{
    for (QAction* action : picker.menu()->actions()) {
        if (action->text() == title)
            return action;
    }
    ADD_FAILURE() << "no entry " << title.toStdString();
    return nullptr;
}

} // namespace

TEST_F(SettingsControlsTest, TheShutterSoundMenuTurnsTheSoundOffOrPlaysWhatWasPicked)
{
    ShutterSoundPicker picker(store, sound);
    // The picker already exists, so its label has to follow the store's change. Glass is kept, yet
    // the label reads "No sound" because the flag is off.
    store.changeScreenshot([](ScreenshotSettings& s) {
        s.playSound = false;
        s.shutterSound = CaptureSound::glass;
    });
    EXPECT_EQ(picker.label()->text(), QStringLiteral("No sound"));

    entry(picker, QStringLiteral("Tink"))->trigger();
    EXPECT_TRUE(store.screenshot().playSound);
    EXPECT_EQ(store.screenshot().shutterSound, CaptureSound::tink);
    // The list is compared whole: the pick plays once, and the store changes before it played
    // nothing.
    EXPECT_EQ(sound.played, QList<CaptureSound>{CaptureSound::tink});

    entry(picker, QStringLiteral("No sound"))->trigger();
    EXPECT_FALSE(store.screenshot().playSound);
    EXPECT_EQ(store.screenshot().shutterSound, CaptureSound::tink) << "the sound is kept for later";
    EXPECT_EQ(sound.played.size(), 1) << "nothing plays";

    entry(picker, QStringLiteral("Bottle"))->trigger();
    EXPECT_EQ(picker.label()->text(), QStringLiteral("Bottle"));
    // The selection is Bottle again because the pick turned the flag on along with storing the
    // sound.
    EXPECT_EQ(ShutterSoundPicker::selection(store), CaptureSound::bottle);
    // The desktop's own sound is not named after another system.
    EXPECT_FALSE(ShutterSoundPicker::name(CaptureSound::screenCapture).contains(QStringLiteral("macOS")));
}

TEST_F(SettingsControlsTest, TheLoginSwitchShowsWhatTheDesktopDidAndSaysWhenItRefused)
{
    // A request that waits for approval shows the switch as on, though the login item itself is
    // not enabled yet. A refusal puts the switch back to off and shows the problem text.
    const struct {
        FakeLogin::Answer answer;
        bool switchOn;
        bool approvalShown;
        bool problemShown;
    } cases[] = {
        {FakeLogin::Answer::obeys, true, false, false},
        {FakeLogin::Answer::refuses, false, false, true},
        {FakeLogin::Answer::asksApproval, true, true, false},
    };
    for (const auto& c : cases) {
        // A fresh state is assigned in place, so attempts and approval from the round before do
        // not carry over.
        login = FakeLogin();
        login.answer = c.answer;
        LaunchAtLoginToggle toggle(login);
        toggle.switchControl()->click();
        SCOPED_TRACE(int(c.answer));
        EXPECT_EQ(login.attempts, 1);
        EXPECT_EQ(toggle.switchControl()->isChecked(), c.switchOn);
        // The toggle is never shown on screen, so isVisible would be false for its parts; isHidden
        // tells whether a part was hidden explicitly.
        EXPECT_EQ(!toggle.approvalButton()->isHidden(), c.approvalShown);
        EXPECT_EQ(!toggle.problemLabel()->isHidden(), c.problemShown);
        if (c.problemShown) {
            EXPECT_EQ(toggle.problemLabel()->text(), LaunchAtLoginToggle::refusalText());
        }
    }

    // A later attempt that succeeds clears the red text; a refresh alone does not.
    login = FakeLogin();
    login.answer = FakeLogin::Answer::refuses;
    LaunchAtLoginToggle toggle(login);
    toggle.switchTo(true);
    // The refresh reads the state again but must leave the problem set by the failed attempt.
    toggle.refresh();
    EXPECT_TRUE(toggle.problem().has_value());
    login.answer = FakeLogin::Answer::obeys;
    toggle.switchTo(true);
    EXPECT_FALSE(toggle.problem().has_value());
    EXPECT_TRUE(toggle.isOn());
    // Set elsewhere (the tour), shown at the next refresh.
    login.enabled = false;
    toggle.refresh();
    EXPECT_FALSE(toggle.switchControl()->isChecked());
}

TEST_F(SettingsControlsTest, DisabledControlsKeepTheirValues)
{
    auto quality = control<QSlider>(catalog.screenshots(), QStringLiteral("Quality"));
    auto ask = control<kestrin::SwitchControl>(catalog.screenshots(), QStringLiteral("Ask for the file name"));
    ASSERT_TRUE(quality && ask);
    // The controls are made first and must pick up these values from the store.
    store.changeScreenshot([](ScreenshotSettings& s) {
        s.quality = 0.7;
        s.askFileName = true;
    });
    EXPECT_TRUE(quality->isEnabled());
    EXPECT_TRUE(ask->isEnabled());

    auto format = control<kestrin::MenuPicker>(catalog.screenshots(), QStringLiteral("Format"));
    entry(*format, QStringLiteral("PNG"))->trigger();
    EXPECT_FALSE(quality->isEnabled());
    // The slider counts in hundredths: 0.7 is 70. Both stay as they were while PNG disables the
    // slider.
    EXPECT_EQ(quality->value(), 70);
    EXPECT_DOUBLE_EQ(store.screenshot().quality, 0.7);

    auto save = control<kestrin::SwitchControl>(catalog.screenshots(), QStringLiteral("Save every screenshot automatically"));
    // Saving is on by default, so one click turns it off. The name question depends on saving: its
    // switch is disabled but stays checked.
    save->click();
    EXPECT_FALSE(store.screenshot().saveToFile);
    EXPECT_FALSE(ask->isEnabled());
    EXPECT_TRUE(ask->isChecked());
    EXPECT_TRUE(store.screenshot().askFileName);
}

TEST_F(SettingsControlsTest, SegmentsAndTheTemplateFieldWriteTheStoreAtOnce)
{
    // The order of the segments is thumbnail, editor, nothing, as the indexes 0, 1 and 2 below
    // show.
    auto show = control<kestrin::SegmentedPicker>(catalog.screenshots(), QStringLiteral("Show"));
    ASSERT_TRUE(show);
    ASSERT_EQ(show->buttons().size(), 3);
    EXPECT_TRUE(show->buttons()[1]->isChecked()) << "Editor by default";
    show->buttons()[2]->click();
    EXPECT_EQ(store.screenshot().afterCapture, AfterCaptureAction::nothing);
    store.changeScreenshot([](ScreenshotSettings& s) { s.afterCapture = AfterCaptureAction::showThumbnail; });
    EXPECT_TRUE(show->buttons()[0]->isChecked());
    EXPECT_FALSE(show->buttons()[2]->isChecked());

    auto field = control<QLineEdit>(catalog.screenshots(), QStringLiteral("File name"));
    ASSERT_TRUE(field);
    // Selecting the old template first makes the typed text replace it.
    field->selectAll();
    QTest::keyClicks(field.get(), QStringLiteral("{app} {window} {n}"));
    EXPECT_EQ(store.screenshot().fileNameTemplate, QStringLiteral("{app} {window} {n}"));
    // The pane is built again to read the subtitle, which shows the new template filled with
    // sample values; {n} becomes 1.
    EXPECT_EQ(row(catalog.screenshots(), QStringLiteral("File name"))->subtitle, QStringLiteral("Firefox Mozilla 1"));
    EXPECT_EQ(field->toolTip(), FileNameTemplate::tokens().join(u' '));
}

TEST_F(SettingsControlsTest, TheCoverColourWellReadsAnyTextAndStoresUpperCaseSrgb)
{
    EXPECT_EQ(CoverColorWell::shown(QStringLiteral("#a0B1c2")), QColor(0xA0, 0xB1, 0xC2));
    // Accepted is "#" and six hex digits in either case. A missing "#", five or seven digits, or a
    // letter beyond F gives the default colour.
    for (const char* broken : {"", "red", "#12345", "#1234567", "#GG0000"})
        EXPECT_EQ(CoverColorWell::shown(QString::fromLatin1(broken)), QColor(30, 30, 30)) << broken;

    EXPECT_EQ(CoverColorWell::stored(QColor(0xab, 0xcd, 0xef)), QStringLiteral("#ABCDEF"));
    // Outside the sRGB gamut: each component clamped.
    EXPECT_EQ(CoverColorWell::stored(QColor::fromRgbF(1.4f, -0.2f, 0.5f).toExtendedRgb()), QStringLiteral("#FF0080"));
    // An invalid colour has no text to store.
    EXPECT_EQ(CoverColorWell::stored(QColor()), std::nullopt);

    store.changeHistory([](HistorySettings& h) { h.coverColor = QStringLiteral("nonsense"); });
    CoverColorWell well(store);
    EXPECT_EQ(store.history().coverColor, QStringLiteral("nonsense")) << "shown as the default, never rewritten";
    well.pick(QColor(0x10, 0x20, 0x30));
    EXPECT_EQ(store.history().coverColor, QStringLiteral("#102030"));
}

TEST_F(SettingsControlsTest, ChoosingPngReachesTheDefaultsFileAtOnce)
{
    auto format = control<kestrin::MenuPicker>(catalog.screenshots(), QStringLiteral("Format"));
    entry(*format, QStringLiteral("PNG"))->trigger();
    EXPECT_EQ(store.screenshot().format, ImageFormat::png) << "in memory at once";
    // Reads the file again at each try. Until it is written, a missing file or key gives an empty
    // value, which does not equal "png", so the wait goes on.
    EXPECT_TRUE(brackwen::testing::runUntil([&] {
        return fileValues().value(QStringLiteral("screenshotSettings")).toObject().value(QStringLiteral("format"))
            == QStringLiteral("png");
    })) << "the file follows within its write delay";
}

} // namespace tarnwick::testing

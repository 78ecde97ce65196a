/*
 * Drives the editor's controls directly, as a mouse, a keyboard or an assistive tool would: the
 * timeline, the volume row, the save mode menu and the compression sheet. Timeline and volume
 * tests load a model on fakes, act on the widget, then read the model and the player's seeks. The
 * menu is checked against the settings store it writes to, and the sheet through its chosen signal
 * and dialog result. Most widgets are never shown; the sheets are, because their keys are tested.
 */
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "Tarnwick/VideoEditor/CompressionSheet.h"
#include "Tarnwick/VideoEditor/SaveModeMenu.h"
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoTimeline.h"
#include "Tarnwick/VideoEditor/VolumeControl.h"
#include "Tarnwick/VideoEditor/tests/VideoEditorFakes.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cmath>

// The string repeats the fixture and test name, so renaming the test means changing it here too.
BRACKWEN_TAKES_THE_FOCUS("WidgetTest.ReturnAfterClickingACodecIsDone");

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

class WidgetTest : public ::testing::Test {
protected:
    // Thumbnails still coming for the model resume after this test otherwise.
    ~WidgetTest() override
    {
        // Members are destroyed after this body, so the model is dropped by hand first. The wait
        // then runs without it, while the inspector that its requests refer to still exists.
        model.reset();
        runUntil([&] { return inspector.pending == 0; });
    }

    // A 10 s movie, loaded.
    void load(double seconds = 10, bool hasAudio = true)
    {
        const QString path = QStringLiteral("/m/a.mov");
        inspector.known[path] = {seconds, hasAudio};
        CaptureItem item;
        item.record.id = QUuid::createUuid();
        item.record.mode = CaptureRecord::recordingMode;
        item.historyURL = QUrl::fromLocalFile(path);
        auto made = std::make_unique<FakePlayer>();
        player = made.get();
        model = std::make_unique<VideoEditorModel>(item, editing, inspector, std::move(made));
        ASSERT_TRUE(runUntil([&] { return model->duration() == seconds || seconds <= 0; }));
    }

    FakeInspector inspector;
    FakeEditing editing;
    FakePlayer* player = nullptr;
    std::unique_ptr<VideoEditorModel> model;
    // Declared before settings, which is built on it and must go first. An unset XDG_CONFIG_HOME
    // reads as an empty string and would make the path /quillmere/defaults.json, so the
    // environment has to provide it.
    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
};

// The timeline laid out 400 points wide, as in a window.
std::unique_ptr<VideoTimeline> timeline(VideoEditorModel& model, int width = 400)
{
    auto made = std::make_unique<VideoTimeline>(model);
    made->resize(width, int(VideoTimeline::playheadHeight));
    return made;
}

void drag(QWidget* widget, QPointF from, QPointF to)
{
    const int y = int(from.y());
    QTest::mousePress(widget, Qt::LeftButton, {}, QPoint(int(from.x()), y));
    // In Qt a move event carries NoButton as its button, and the button held down goes in the
    // buttons argument. Without LeftButton there the widget would see a plain hover and no drag.
    // The height stays that of the press.
    QMouseEvent move(QEvent::MouseMove, QPointF(to.x(), y), widget->mapToGlobal(QPointF(to.x(), y)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(widget, &move);
    QTest::mouseRelease(widget, Qt::LeftButton, {}, QPoint(int(to.x()), y));
}

} // namespace

TEST_F(WidgetTest, TimelineTimesComeFromTheDragAndStayInsideTheMovie)
{
    load(10);
    auto strip = timeline(*model);
    struct Case {
        double x;
        double time;
    };
    // At 400 points for 10 s a point is 0.025 s, so x 100 gives 2.5 s. Positions left of 0 or
    // right of 400 are held to the movie's ends.
    for (const Case c : {Case{0, 0}, Case{100, 2.5}, Case{400, 10}, Case{-50, 0}, Case{900, 10}})
        EXPECT_DOUBLE_EQ(strip->timeAt(c.x), c.time) << c.x;
    // With no width there is nothing to divide by, so the answer must be 0 and not infinity or
    // NaN.
    strip->resize(0, 48);
    EXPECT_EQ(strip->timeAt(30), 0) << "not laid out yet";
}

TEST_F(WidgetTest, AssistiveToolsSeeTheHandlesWithTheirTimesAndStepThemByATenth)
{
    load(10);
    auto strip = timeline(*model);
    QAccessibleInterface* band = QAccessible::queryAccessibleInterface(strip.get());
    ASSERT_NE(band, nullptr);
    EXPECT_EQ(band->text(QAccessible::Name), QStringLiteral("Timeline"));
    ASSERT_EQ(band->childCount(), 2);
    QAccessibleInterface* start = band->child(0);
    QAccessibleInterface* end = band->child(1);
    ASSERT_TRUE(start && end);
    EXPECT_EQ(start->text(QAccessible::Name), QStringLiteral("Start"));
    EXPECT_EQ(end->text(QAccessible::Name), QStringLiteral("End"));
    EXPECT_EQ(start->text(QAccessible::Value), QStringLiteral("0:00.0"));
    EXPECT_EQ(end->text(QAccessible::Value), QStringLiteral("0:10.0"));
    // Accessible rectangles are in screen coordinates and whole pixels: the handle's fractional
    // rectangle is widened to the pixels it touches, then moved by the widget's position on the
    // screen.
    EXPECT_EQ(start->rect(), strip->startHandle().toAlignedRect().translated(strip->mapToGlobal(QPoint(0, 0))));
    ASSERT_NE(start->actionInterface(), nullptr);
    ASSERT_NE(end->actionInterface(), nullptr);
    const QString increase = QAccessibleActionInterface::increaseAction();
    const QString decrease = QAccessibleActionInterface::decreaseAction();

    // A step moves the handle as a drag does: the playhead and the picture go with it.
    start->actionInterface()->doAction(increase);
    EXPECT_DOUBLE_EQ(model->start(), 0.1);
    EXPECT_DOUBLE_EQ(model->current(), 0.1);
    EXPECT_DOUBLE_EQ(player->seeks.back(), 0.1);
    EXPECT_EQ(start->text(QAccessible::Value), QStringLiteral("0:00.1"));
    start->actionInterface()->doAction(decrease);
    // The first step goes from 0.1 back to 0, and this one would reach -0.1. The end handle is
    // treated alike below: 9.9, 10, then held at 10.
    start->actionInterface()->doAction(decrease);
    EXPECT_DOUBLE_EQ(model->start(), 0) << "the model keeps the start inside the movie";
    end->actionInterface()->doAction(decrease);
    EXPECT_DOUBLE_EQ(model->end(), 9.9);
    EXPECT_EQ(end->text(QAccessible::Value), QStringLiteral("0:09.9"));
    end->actionInterface()->doAction(increase);
    end->actionInterface()->doAction(increase);
    EXPECT_DOUBLE_EQ(model->end(), 10);
}

TEST_F(WidgetTest, DraggingTheStartHandleTrimsAndAClickInADimmedEndLandsOnTheRange)
{
    load(10);
    auto strip = timeline(*model);
    drag(strip.get(), strip->startHandle().center(), QPointF(100, strip->startHandle().center().y()));
    EXPECT_DOUBLE_EQ(model->start(), 2.5);
    EXPECT_DOUBLE_EQ(model->current(), 2.5);
    EXPECT_EQ(model->end(), 10);
    EXPECT_DOUBLE_EQ(player->seeks.back(), 2.5);
    // The end handle, dragged before the start, stops at the least length after it.
    drag(strip.get(), strip->endHandle().center(), QPointF(20, strip->endHandle().center().y()));
    // x 20 means 0.5 s, which is before the start of 2.5, so the end stops 0.3 s after it.
    EXPECT_DOUBLE_EQ(model->end(), 2.8);
    // A click before the start puts the playhead on the start, after the end on the end.
    model->setEnd(8);
    // x 40 is 1 s and lands on 2.5; x 380 is 9.5 s and lands on 8; x 200 is 5 s, inside the range,
    // and is taken as it is.
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, QPoint(40, 24));
    EXPECT_DOUBLE_EQ(model->current(), 2.5);
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, QPoint(380, 24));
    EXPECT_DOUBLE_EQ(model->current(), 8);
    QTest::mouseClick(strip.get(), Qt::LeftButton, {}, QPoint(200, 24));
    EXPECT_DOUBLE_EQ(model->current(), 5);
}

TEST_F(WidgetTest, CloseHandlesStaySideBySideAndTheEndHandleTakesTheOverlap)
{
    load(10);
    auto strip = timeline(*model);
    model->setStart(5);
    model->setEnd(5.3);
    EXPECT_GE(strip->endHandle().left(), strip->startHandle().right()) << "they never overlap";
    // Inside both hit areas the end handle wins.
    const QPointF between(strip->endHandle().left() - 2, 24);
    drag(strip.get(), between, QPointF(360, 24));
    EXPECT_DOUBLE_EQ(model->end(), 9);
    EXPECT_EQ(model->start(), 5);
}

TEST_F(WidgetTest, GainSnapsToFullOnlyStrictlyWithinFourPercent)
{
    load(10);
    VolumeControl volume(*model);
    struct Case {
        double asked;
        double kept;
        const char* text;
    };
    // 0.97 and 1.039 are less than 0.04 from 1 and snap to it. 0.96 is exactly 0.04 away and
    // stays, as does 1.046, whose text rounds 104.6 to 105 %. The last case leaves the gain at
    // 0.5, which the sound switch check relies on.
    const Case cases[] = {{0.97, 1, "100 %"}, {1.039, 1, "100 %"}, {1.046, 1.046, "105 %"}, {0.96, 0.96, "96 %"},
                          {2.5, 2.5, "250 %"},  {0, 0, "0 %"},       {0.5, 0.5, "50 %"}};
    for (const Case& c : cases) {
        // Rounded before the cast, since a product a hair below a whole step would otherwise be
        // cut to the step below.
        volume.slider()->setValue(int(std::lround(c.asked * VolumeControl::stepsPerUnit)));
        EXPECT_DOUBLE_EQ(model->gain(), c.kept) << c.asked;
        EXPECT_EQ(volume.percent()->text(), QLatin1String(c.text)) << c.asked;
    }
    EXPECT_EQ(volume.slider()->maximum(), 2500);
    // The sound switch keeps the gain and disables the slider.
    QTest::mouseClick(volume.soundSwitch(), Qt::LeftButton);
    EXPECT_FALSE(model->includesAudio());
    EXPECT_FALSE(volume.slider()->isEnabled());
    EXPECT_EQ(volume.soundSwitch()->toolTip(), QStringLiteral("Keep the sound"));
    EXPECT_EQ(volume.percent()->text(), QStringLiteral("50 %"));
}

TEST_F(WidgetTest, ARecordingWithoutSoundDimsTheVolumeRow)
{
    load(10, false);
    VolumeControl volume(*model);
    EXPECT_FALSE(volume.isEnabled());
    EXPECT_EQ(volume.toolTip(), QStringLiteral("This recording has no sound"));
    // Disabling a Qt widget disables its children too, so the click reaches a switch that does not
    // react.
    QTest::mouseClick(volume.soundSwitch(), Qt::LeftButton);
    EXPECT_TRUE(model->includesAudio()) << "its controls do nothing";
}

TEST_F(WidgetTest, TheSaveModeMenuWritesTheStoredSettings)
{
    int asked = 0;
    SaveModeMenu menu(settings, [&] { ++asked; });
    EXPECT_EQ(menu.text(), QStringLiteral("Replace, no compression"));
    EXPECT_EQ(menu.symbol(), QStringLiteral("arrow.triangle.2.circlepath"));
    // trigger() acts as a choice in the open menu does. The setting is written at once, with no
    // separate confirmation, and the menu's text and symbol follow it.
    menu.newFileChoice()->trigger();
    EXPECT_FALSE(settings.recording().editorSave.replaces);
    EXPECT_EQ(menu.text(), QStringLiteral("New file, no compression"));
    EXPECT_EQ(menu.symbol(), QStringLiteral("doc.badge.plus"));
    menu.compressedChoice()->trigger();
    EXPECT_TRUE(settings.recording().editorSave.compresses);
    EXPECT_EQ(menu.text(), QStringLiteral("New file, compressed 1080p"));
    EXPECT_EQ(menu.compressedChoice()->text(), QStringLiteral("Compressed — 1080p, standard quality"));
    EXPECT_TRUE(menu.compressedChoice()->isChecked());
    // Set Up Compression only asks for the sheet.
    menu.setUpCompressionAction()->trigger();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(settings.recording().editorSave.compresses);
    // Stored: a second menu, as in another window, reads it.
    SaveModeMenu other(settings, {});
    EXPECT_EQ(other.text(), QStringLiteral("New file, compressed 1080p"));
}

TEST_F(WidgetTest, CompressionSheetDoneTurnsCompressionOnAndCancelHandsNothingBack)
{
    VideoSaveSettings stored;
    CompressionSheet sheet(stored, QSize(2940, 1912), 60);
    QSignalSpy chosen(&sheet, &CompressionSheet::chosen);
    // findText returns -1 for a missing label, which would clear the selection. A reworded label
    // therefore shows up here as a wrong result further down.
    sheet.resolution()->setCurrentIndex(sheet.resolution()->findText(QStringLiteral("1080p")));
    sheet.quality()->setCurrentIndex(sheet.quality()->findText(QStringLiteral("High")));
    // Read before the codec is changed, so the figure belongs to 1080p, high quality and the codec
    // the sheet opened with. The unit after the number is left unchecked.
    EXPECT_TRUE(sheet.estimateLabel()->text().startsWith(QStringLiteral("About 60.5"))) << sheet.estimateLabel()->text().toStdString();
    sheet.codec()->button(int(RecordingCodec::hevc))->click();
    sheet.format()->setCurrentIndex(sheet.format()->findText(QStringLiteral("MOV")));
    sheet.show();
    QTest::keyClick(&sheet, Qt::Key_Return);
    ASSERT_EQ(chosen.count(), 1);
    const auto result = chosen.at(0).at(0).value<VideoSaveSettings>();
    // The test touches no control for this: Done itself hands the settings back with compression
    // on.
    EXPECT_TRUE(result.compresses);
    EXPECT_EQ(result.codec, RecordingCodec::hevc);
    EXPECT_EQ(result.quality, RecordingQuality::high);
    EXPECT_EQ(result.format, RecordingFileFormat::mov);
    EXPECT_EQ(result.maxHeight, 1080);

    CompressionSheet cancelled(stored, QSize(640, 480), 5);
    QSignalSpy none(&cancelled, &CompressionSheet::chosen);
    cancelled.resolution()->setCurrentIndex(0);
    cancelled.show();
    QTest::keyClick(&cancelled, Qt::Key_Escape);
    EXPECT_EQ(none.count(), 0);
    EXPECT_EQ(cancelled.result(), QDialog::Rejected);
    EXPECT_EQ(cancelled.resolution()->itemText(0), QStringLiteral("Like the recording"));
    // 2160p is on the list even for a recording 480 pixels high.
    EXPECT_EQ(cancelled.resolution()->itemText(1), QStringLiteral("4K (2160p)"));
}

// A codec chosen with the mouse takes the focus; Return still means "Done".
TEST_F(WidgetTest, ReturnAfterClickingACodecIsDone)
{
    for (const RecordingCodec codec : {RecordingCodec::h264, RecordingCodec::hevc}) {
        SCOPED_TRACE(int(codec));
        CompressionSheet sheet(VideoSaveSettings{}, QSize(1920, 1080), 10);
        QSignalSpy chosen(&sheet, &CompressionSheet::chosen);
        sheet.show();
        sheet.activateWindow();
        // Qt reports a focus widget just for the active window, so the focus check after the click
        // needs the activation to have happened.
        ASSERT_TRUE(runUntil([&] { return sheet.isActiveWindow(); }));
        QAbstractButton* button = sheet.codec()->button(int(codec));
        QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_EQ(QApplication::focusWidget(), button) << "a click gives the button the focus";
        // Sent to the window and not to the sheet widget, so that Qt passes the key to whichever
        // widget has the focus, here the codec button. Sent straight to the sheet, it would bypass
        // the case being tested.
        QTest::keyClick(sheet.windowHandle(), Qt::Key_Return);
        ASSERT_EQ(chosen.count(), 1);
        EXPECT_EQ(chosen.at(0).at(0).value<VideoSaveSettings>().codec, codec);
        EXPECT_EQ(sheet.result(), QDialog::Accepted);
    }
}

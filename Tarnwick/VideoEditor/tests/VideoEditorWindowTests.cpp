/*
 * Runs the whole editor window: the controller with its view, keys, save panel, close question and
 * compression sheet, and the coordinator that keeps the list of open editors. The fixture hands
 * out services made of fakes and a real settings store, so a test can set how saving should go,
 * act through keys, buttons or saveNow(), and then read the recorded save calls, the panels asked
 * for and the toast shown. Windows are really shown and activated, and their closing and deletion
 * go partly through the event loop, hence the many waits.
 */
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "Tarnwick/VideoEditor/CompressionSheet.h"
#include "Tarnwick/VideoEditor/SaveModeMenu.h"
#include "Tarnwick/VideoEditor/SaveSettingsTexts.h"
#include "Tarnwick/VideoEditor/VideoEditorCoordinator.h"
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoEditorView.h"
#include "Tarnwick/VideoEditor/VideoEditorWindow.h"
#include "Tarnwick/VideoEditor/VideoEditorWindowController.h"
#include "Tarnwick/VideoEditor/tests/VideoEditorFakes.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

// Covers the tests of the WindowTest fixture. The size test has its own name and opens no window.
BRACKWEN_TAKES_THE_FOCUS("WindowTest.*");

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// Finds a label of the current toast by its object name. With no toast or no such label it returns
// an empty string, so a comparison with the expected text fails instead of a null pointer being
// followed.
QString toastText(const char* part)
{
    const auto toast = kestrin::Toast::current();
    if (!toast)
        return {};
    const auto* label = toast->panel().findChild<QLabel*>(QString::fromLatin1(part));
    return label ? label->text() : QString();
}

CaptureItem recordingItem(const QString& path, QUuid id = QUuid::createUuid())
{
    CaptureItem item;
    item.record.id = id;
    item.record.mode = CaptureRecord::recordingMode;
    item.record.pixelWidth = 1920;
    item.record.pixelHeight = 1080;
    item.record.appName = QStringLiteral("Terminal");
    item.historyURL = QUrl::fromLocalFile(path);
    return item;
}

class WindowTest : public ::testing::Test {
protected:
    struct Panel {
        QString name;
        QString folder;
        QWidget* window;
        QList<FileType> types;
    };

    WindowTest()
    {
        inspector.known[QStringLiteral("/m/a.mp4")] = {10, true};
        inspector.known[QStringLiteral("/m/b.mov")] = {6, true};
    }
    // Thumbnails still coming for an editor that is gone resume after this test otherwise.
    ~WindowTest() override { runUntil([&] { return inspector.pending == 0; }); }

    // The callbacks hold this and the other entries come from the fixture's members, so a
    // controller or coordinator made from them must not outlive the fixture. In the tests they are
    // locals of the body, which go first.
    VideoEditorServices services()
    {
        return VideoEditorServices{
            .library = editing,
            .settings = settings,
            .defaults = defaults,
            .inspector = inspector,
            .makePlayer = [this] {
                auto made = std::make_unique<FakePlayer>();
                players.push_back(made.get());
                return made;
            },
            .saveLocation = [this](QString name, QString folder, QWidget* window, QList<FileType> types) {
                return panel(std::move(name), std::move(folder), window, std::move(types));
            },
        };
    }

    // The save panel's answer. A member, not a lambda: g++ 12 loses a capturing lambda's
    // state across the coroutine's suspension.
    QCoro::Task<std::optional<QString>> panel(QString name, QString folder, QWidget* window, QList<FileType> types)
    {
        // Recorded before the answer is given, so a cancelled panel is counted as well.
        panels.push_back({name, folder, window, types});
        const std::optional<QString> answer = panelAnswer;
        co_return answer;
    }

    // An editor of the 10 s MP4 recording, shown and loaded.
    std::unique_ptr<VideoEditorWindowController> shown()
    {
        // The model starts loading as part of this setup; the wait below makes sure that trimming
        // in a test works on the full 10 s and not on an empty range.
        auto controller = std::make_unique<VideoEditorWindowController>(recordingItem(QStringLiteral("/m/a.mp4")), services());
        VideoEditorWindow* window = controller->makeWindow();
        window->show();
        window->activateWindow();
        // The keys go to the active window only, as they would for the user.
        EXPECT_TRUE(QTest::qWaitForWindowActive(window));
        EXPECT_TRUE(runUntil([&] { return controller->model().duration() == 10; }));
        return controller;
    }

    // The stored settings are read, changed and written back whole, so the other recording
    // settings keep their values. No format means that the recording's own is used.
    void setSave(bool replaces, bool compresses, std::optional<RecordingFileFormat> format = std::nullopt)
    {
        RecordingSettings recording = settings.recording();
        recording.editorSave.replaces = replaces;
        recording.editorSave.compresses = compresses;
        recording.editorSave.format = format;
        settings.setRecording(recording);
    }

    FakeInspector inspector;
    FakeEditing editing;
    // Must stay above settings, which is constructed from it.
    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
    std::vector<FakePlayer*> players;
    std::vector<Panel> panels;
    // What the panel returns; reset() stands for the user cancelling it.
    std::optional<QString> panelAnswer = QStringLiteral("/tmp/saves/chosen.mp4");
};

} // namespace

TEST(VideoEditorWindowSizeTest, FitsTheRecordingOnTheScreen)
{
    struct Case {
        int width;
        int height;
        std::optional<QSizeF> screen;
        QSizeF size;
    };
    // The expected sizes fit together like this: 997.92 is 0.66 of the screen's 1512, and 691.33
    // is that width at 16:9, 561.33, plus 130. Without a screen, 950.4 is the same share of 1440.
    // The width stays between 680 and 1280, and a height of 756 is 0.8 of 945, which holds for the
    // portrait movie and for a recording with a width of 0.
    const Case cases[] = {
        {1920, 1080, QSizeF(1512, 945), QSizeF(997.92, 691.33)},
        {1080, 1920, QSizeF(1512, 945), QSizeF(680, 756)},
        {3840, 2160, QSizeF(2560, 1415), QSizeF(1280, 850)},
        {1920, 1080, std::nullopt, QSizeF(950.4, 664.6)},
        {0, 1, QSizeF(1512, 945), QSizeF(680, 756)},
    };
    for (const Case& c : cases) {
        CaptureItem item;
        item.record.pixelWidth = c.width;
        item.record.pixelHeight = c.height;
        const QSizeF size = VideoEditorWindowController::size(item, c.screen);
        EXPECT_NEAR(size.width(), c.size.width(), 0.01) << c.width << "x" << c.height;
        EXPECT_NEAR(size.height(), c.size.height(), 0.01) << c.width << "x" << c.height;
    }
}

TEST_F(WindowTest, SaveFollowsTheStoredSettings)
{
    struct Case {
        const char* name;
        bool replaces;
        bool compresses;
        std::optional<RecordingFileFormat> format;
        bool compressed;
        std::optional<QString> offered;  // the name the panel offers; none: no panel
    };
    // The recording is an MP4, so an uncompressed new file is offered as .mp4 even with MOV
    // stored: the format counts together with compression. Compressed without a stored format also
    // keeps .mp4. Replacing asks for no place, with or without compression.
    const Case cases[] = {
        {"replace", true, false, std::nullopt, false, std::nullopt},
        {"replace compressed", true, true, RecordingFileFormat::mov, true, std::nullopt},
        {"new file", false, false, RecordingFileFormat::mov, false, QStringLiteral("Recording 2026-12-13.mp4")},
        {"new file compressed", false, true, std::nullopt, true, QStringLiteral("Recording 2026-12-13.mp4")},
        {"new MOV file", false, true, RecordingFileFormat::mov, true, QStringLiteral("Recording 2026-12-13.mov")},
        {"new MP4 file", false, true, RecordingFileFormat::mp4, true, QStringLiteral("Recording 2026-12-13.mp4")},
    };
    auto controller = shown();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        setSave(c.replaces, c.compresses, c.format);
        // One editor serves all the cases, so both records are emptied before the next save.
        editing.calls.clear();
        panels.clear();
        ASSERT_TRUE(awaitTask(controller->saveNow()));
        ASSERT_EQ(editing.calls.size(), 1u);
        EXPECT_EQ(editing.calls[0].encoding.asCompressed() != nullptr, c.compressed);
        if (c.compressed) {
            EXPECT_EQ(*editing.calls[0].encoding.asCompressed(),
                      (VideoEncoding::Compressed{RecordingCodec::h264, 1080, RecordingQuality::standard}));
        }
        ASSERT_EQ(panels.size(), c.offered ? 1u : 0u);
        if (c.offered) {
            EXPECT_EQ(panels[0].name, *c.offered);
            EXPECT_EQ(panels[0].folder, QStringLiteral("/tmp/saves"));
            EXPECT_EQ(panels[0].window, controller->window());
            ASSERT_EQ(panels[0].types.size(), 1);
            // section with -1 takes what follows the last dot, so the panel's one file type has to
            // match the offered name.
            EXPECT_EQ(panels[0].types[0].extensions, QStringList{c.offered->section(u'.', -1)});
            EXPECT_EQ(editing.calls[0].destination, VideoDestination::newFile(QUrl::fromLocalFile(*panelAnswer)));
            EXPECT_EQ(toastText("toastTitle"), QStringLiteral("Video saved"));
            EXPECT_EQ(toastText("toastDetail"), QStringLiteral("chosen.mp4"));
        } else {
            EXPECT_EQ(editing.calls[0].destination, VideoDestination::replace());
            EXPECT_EQ(toastText("toastTitle"), QStringLiteral("Recording replaced"));
        }
    }
}

TEST_F(WindowTest, ACancelledPanelSavesNothing)
{
    auto controller = shown();
    setSave(false, false);
    panelAnswer.reset();
    controller->model().setStart(2);
    // False covers a cancelled panel as well as a failed save. Nothing reaches the library, and
    // the trim still counts as unsaved.
    EXPECT_FALSE(awaitTask(controller->saveNow()));
    EXPECT_TRUE(editing.calls.empty());
    EXPECT_EQ(panels.size(), 1u);
    EXPECT_TRUE(controller->model().isEdited());
}

TEST_F(WindowTest, ASeparateFileIsOfferedUnderANameNotTakenInTheSaveFolder)
{
    struct Case {
        QStringList present;
        QString offered;
    };
    // The number starts at 2 and goes up until the name is free. Whole names are compared, so a
    // .mov of the same base name does not take the .mp4.
    const Case cases[] = {
        {{}, QStringLiteral("Recording 2026-12-13.mp4")},
        // The recording's own saved copy.
        {{QStringLiteral("Recording 2026-12-13.mp4")}, QStringLiteral("Recording 2026-12-13 (2).mp4")},
        {{QStringLiteral("Recording 2026-12-13.mp4"), QStringLiteral("Recording 2026-12-13 (2).mp4")},
         QStringLiteral("Recording 2026-12-13 (3).mp4")},
        {{QStringLiteral("Recording 2026-12-13.mov")}, QStringLiteral("Recording 2026-12-13.mp4")},
    };
    auto controller = shown();
    setSave(false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.present.join(u',').toStdString());
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        // The folder comes from the library at the time of the save, so one open editor can be
        // pointed at a new directory for each case. That directory is removed when the round ends.
        editing.folder = folder.path();
        for (const QString& name : c.present) {
            QFile file(folder.filePath(name));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        panels.clear();
        ASSERT_TRUE(awaitTask(controller->saveNow()));
        ASSERT_EQ(panels.size(), 1u);
        EXPECT_EQ(panels[0].name, c.offered);
        EXPECT_EQ(panels[0].folder, folder.path());
    }
}

TEST_F(WindowTest, WhileSavingSpaceAndCtrlSDoNothingAndTheWindowStaysOpen)
{
    auto controller = shown();
    VideoEditorWindow* window = controller->window();
    // Keeps the save from finishing until release(), which gives the checks below a steady working
    // state.
    editing.holding = true;
    controller->model().setStart(2);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(runUntil([&] { return controller->model().isWorking(); }));
    EXPECT_TRUE(controller->view()->busyPanel()->isVisible());
    EXPECT_FALSE(controller->view()->content()->isEnabled());
    QTest::keyClick(window, Qt::Key_Space);
    QTest::keyClick(window, Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(controller->model().isPlaying());
    // Still the one call of the first Ctrl+S: the second must neither start a save nor queue one.
    EXPECT_EQ(editing.calls.size(), 1u);
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    // The video is edited, so closing would normally ask. While saving, the close is just refused.
    EXPECT_FALSE(controller->closeQuestion()) << "nothing is asked while saving";
    editing.release();
    ASSERT_TRUE(runUntil([&] { return !controller->model().isWorking(); }));
    EXPECT_FALSE(controller->view()->busyPanel()->isVisible());
    // The same key now plays, which shows that it was the running save that held it back before.
    QTest::keyClick(window, Qt::Key_Space);
    EXPECT_TRUE(controller->model().isPlaying());
}

TEST_F(WindowTest, ClosingAnEditedVideoAsksAndEachAnswerDoesWhatItSays)
{
    auto controller = shown();
    int closed = 0;
    controller->onClose = [&] { ++closed; };
    VideoEditorWindow* window = controller->window();
    controller->model().setStart(2.5);
    // close() is refused at once and the answer comes later through the question. Once Don't Save
    // is chosen, the window closes without another close() from the test.
    EXPECT_FALSE(window->close());
    ASSERT_TRUE(controller->closeQuestion());
    QMessageBox* question = controller->closeQuestion();
    EXPECT_EQ(question->text(), QStringLiteral("Save the changes to this video?"));
    EXPECT_EQ(question->informativeText(), QStringLiteral("The trimmed part and the volume are lost otherwise."));
    QStringList buttons;
    for (QAbstractButton* button : question->buttons())
        buttons << button->text();
    EXPECT_EQ(buttons.size(), 3);
    EXPECT_EQ(question->defaultButton()->text(), QStringLiteral("Save"));
    // Cancel keeps it open.
    for (QAbstractButton* button : question->buttons())
        if (button->text() == QStringLiteral("Cancel"))
            button->click();
    // The question goes away through the event loop, so the wait is needed before the next close()
    // can ask again. From here on the box is fetched anew, as the earlier pointer no longer holds.
    ASSERT_TRUE(runUntil([&] { return !controller->closeQuestion(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(closed, 0);
    // Save as a separate file with the panel cancelled keeps it open too.
    setSave(false, false);
    panelAnswer.reset();
    window->close();
    // Save is the default button and leads to the panel here. With that cancelled there is no
    // saved file, so the window must stay open or the trim would be lost.
    ASSERT_TRUE(controller->closeQuestion());
    controller->closeQuestion()->defaultButton()->click();
    ASSERT_TRUE(runUntil([&] { return panels.size() == 1 && !controller->closeQuestion(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(editing.calls.empty());
    // Don't Save resets and closes.
    window->close();
    ASSERT_TRUE(controller->closeQuestion());
    for (QAbstractButton* button : controller->closeQuestion()->buttons())
        if (button->text() == QStringLiteral("Don't Save"))
            button->click();
    ASSERT_TRUE(runUntil([&] { return !window->isVisible(); }));
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(controller->model().isEdited());
    EXPECT_EQ(players[0]->movies.back(), QString()) << "the model stopped";
}

TEST_F(WindowTest, AnUntouchedEditorClosesAtOnceAndTheFrameIsKept)
{
    auto controller = shown();
    int closed = 0;
    controller->onClose = [&] { ++closed; };
    controller->window()->move(140, 120);
    // The move comes back as an event from the window system, so the stored frame is waited for.
    ASSERT_TRUE(runUntil([&] { return defaults.contains(VideoEditorWindowController::frameKey); }));
    EXPECT_TRUE(controller->window()->close());
    EXPECT_EQ(closed, 1);
    EXPECT_FALSE(controller->closeQuestion());
}

TEST_F(WindowTest, OneCompressionSheetAtATimeAndOnlyDoneStoresIt)
{
    auto controller = shown();
    controller->model().setStart(4);
    controller->showCompression();
    CompressionSheet* sheet = controller->sheet();
    ASSERT_TRUE(sheet);
    controller->view()->saveMode()->setUpCompressionAction()->trigger();
    EXPECT_EQ(controller->sheet(), sheet) << "a second request shows no second sheet";
    // The sheet is a child of the window, so a second one would be found here even if the
    // controller pointed at just one of them.
    EXPECT_EQ(controller->window()->findChildren<CompressionSheet*>().size(), 1);
    // The estimate is of the part that would be saved.
    VideoSaveSettings stored = settings.recording().editorSave;
    // With the start at 4 of 10 s, 6 s remain, and the size is worked out for those and not for
    // the whole recording.
    EXPECT_EQ(sheet->estimateLabel()->text(),
              QStringLiteral("About ") + QLocale().formattedDataSize(
                                             SaveSettingsTexts::estimatedBytes(stored, QSize(1920, 1080), 6), 1,
                                             QLocale::DataSizeSIFormat));
    sheet->quality()->setCurrentIndex(2);
    sheet->cancelButton()->click();
    ASSERT_TRUE(runUntil([&] { return !controller->sheet(); }));
    // Compared with the copy read before the quality was changed, so Cancel must leave the store
    // untouched.
    EXPECT_EQ(settings.recording().editorSave, stored);
    controller->showCompression();
    ASSERT_TRUE(controller->sheet());
    controller->sheet()->quality()->setCurrentIndex(2);
    controller->sheet()->doneButton()->click();
    ASSERT_TRUE(runUntil([&] { return !controller->sheet(); }));
    EXPECT_TRUE(settings.recording().editorSave.compresses);
    EXPECT_EQ(settings.recording().editorSave.quality, RecordingQuality::maximum);
}

TEST_F(WindowTest, TheCoordinatorKeepsOneWindowPerRecordingAndBeepsForAnythingElse)
{
    int beeps = 0;
    VideoEditorCoordinator coordinator(services(), [&] { ++beeps; });
    CaptureItem screenshot = recordingItem(QStringLiteral("/m/a.mp4"));
    // The path is that of a movie, so it is the mode that makes the coordinator refuse the item.
    screenshot.record.mode = QStringLiteral("area");
    coordinator.open(screenshot);
    EXPECT_EQ(beeps, 1);
    EXPECT_TRUE(coordinator.windows().empty());

    // Kept in a variable because recordingItem() makes a new id on each call. Opening this same
    // item again must find its editor, whereas a fresh item with the same path would carry another
    // id.
    const CaptureItem first = recordingItem(QStringLiteral("/m/a.mp4"));
    coordinator.open(first);
    ASSERT_EQ(coordinator.windows().size(), 1u);
    VideoEditorWindowController* editor = coordinator.windows()[0];
    ASSERT_TRUE(runUntil([&] { return editor->model().duration() == 10; }));
    editor->model().setStart(3);
    editor->model().setGain(0.5);
    coordinator.open(first);
    ASSERT_EQ(coordinator.windows().size(), 1u);
    EXPECT_EQ(editor->model().start(), 3) << "the second open keeps the trim";
    EXPECT_EQ(editor->model().gain(), 0.5);
    EXPECT_TRUE(editor->window()->isVisible());

    coordinator.open(recordingItem(QStringLiteral("/m/b.mov")));
    ASSERT_EQ(coordinator.windows().size(), 2u);
    VideoEditorWindowController* second = coordinator.windows()[1];
    second->window()->close();
    ASSERT_EQ(coordinator.windows().size(), 1u);
    EXPECT_EQ(coordinator.windows()[0], editor);

    // The trim and the gain were changed, so without this the close below would ask instead of
    // closing.
    editor->model().reset();
    // The editor leaves the list as soon as its window closes, but the object is deleted later
    // from the event loop. The QPointer turns null at that moment, so the test can wait for it
    // before opening the recording again.
    QPointer<VideoEditorWindowController> gone(editor);
    editor->window()->close();
    EXPECT_TRUE(coordinator.windows().empty());
    ASSERT_TRUE(runUntil([&] { return gone.isNull(); }));
    coordinator.open(first);
    ASSERT_EQ(coordinator.windows().size(), 1u);
    ASSERT_TRUE(runUntil([&] { return coordinator.windows()[0]->model().duration() == 10; }));
    EXPECT_EQ(coordinator.windows()[0]->model().start(), 0) << "a new editor starts untouched";
}

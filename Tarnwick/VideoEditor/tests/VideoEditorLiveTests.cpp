/*
 * Stores recordings, opens them in real editor windows through the coordinator, and drives them by
 * mouse, keys and model calls. Loading, decoding and saving finish through the event loop, so the
 * tests wait with runUntil for a state and a time limit instead of expecting results at once.
 * Ctrl+S replaces the recording unless the settings say otherwise, and the outcome is checked both
 * in the model and in the files on disk. Pictures are recognised by the number that counterOf
 * reads from them.
 */
#include "Tarnwick/CaptureLibrary/tests/RecordingTestSupport.h"
#include "Tarnwick/Platform/Media/MovieFrames.h"
#include "Tarnwick/Platform/Media/VideoFiles.h"
#include "Tarnwick/Platform/tests/Media/FixtureMovie.h"
#include "Tarnwick/Platform/tests/Media/MovieProbe.h"
#include "Tarnwick/VideoEditor/LiveMovieInspector.h"
#include "Tarnwick/VideoEditor/LiveMoviePlayer.h"
#include "Tarnwick/VideoEditor/LiveVideoEditing.h"
#include "Tarnwick/VideoEditor/VideoEditorCoordinator.h"
#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoEditorView.h"
#include "Tarnwick/VideoEditor/VideoEditorWindow.h"
#include "Tarnwick/VideoEditor/VideoEditorWindowController.h"
#include "Tarnwick/VideoEditor/VideoTimeline.h"
#include "Tarnwick/VideoEditor/VolumeControl.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QSlider>
#include <QTest>

#include <cmath>

BRACKWEN_TAKES_THE_FOCUS("LiveEditorTest.*");

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// The recordings run through the real library, player, decoder and exporter.
class LiveEditorTest : public RecordingLibraryTest {
protected:
    VideoEditorServices services()
    {
        // The save location ignores the suggestions it is given and answers with chosenFile, so no
        // dialog has to be operated.
        return VideoEditorServices{
            .library = editing,
            .settings = settings,
            .defaults = defaults,
            .inspector = inspector,
            .makePlayer = [] { return std::make_unique<LiveMoviePlayer>(OwnSoundGate::shared()); },
            .saveLocation = [this](QString, QString, QWidget*, QList<FileType>) { return chosen(); },
        };
    }

    // A member, not a capturing lambda: g++ 12 loses such a lambda's state in its coroutine.
    QCoro::Task<std::optional<QString>> chosen()
    {
        const std::optional<QString> file = chosenFile;
        co_return file;
    }

    // The editor of the item, open and loaded as far as the movie allows.
    VideoEditorWindowController* opened(const CaptureItem& item)
    {
        coordinator.open(item);
        EXPECT_EQ(coordinator.windows().size(), 1u);
        // A null return stands in for ASSERT, which cannot be used in a function that returns a
        // value; callers assert on the pointer.
        if (coordinator.windows().empty())
            return nullptr;
        // The inspector answers in order: once this answer is in, the editor's is too.
        awaitTask(inspector.facts(item.historyURL.toLocalFile()));
        // Lets work that the answer has queued in the event loop run before the editor is looked
        // at.
        QCoreApplication::processEvents();
        VideoEditorWindowController* editor = coordinator.windows()[0];
        EXPECT_TRUE(QTest::qWaitForWindowActive(editor->window()));
        return editor;
    }

    LiveVideoEditing editing{library};
    LiveMovieInspector inspector;
    // Must stay below editing and inspector: members are constructed in the order of declaration,
    // and services() uses both while this one is being built.
    VideoEditorCoordinator coordinator{services(), [] {}};
    // Initialised after the coordinator, which is fine because the save location reads it only
    // when it is called.
    QString chosenFile = home() + QStringLiteral("/edited.mp4");
};

} // namespace

TEST_F(LiveEditorTest, AStartHandleDraggedAQuarterInShowsItsFrameAndCtrlSKeepsTheRest)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    const CaptureItem item = storedRecording(10, RecordingSettings::FileFormat::mp4);
    VideoEditorWindowController* editor = opened(item);
    ASSERT_TRUE(editor);
    VideoEditorModel& model = editor->model();
    ASSERT_TRUE(runUntil([&] { return std::abs(model.duration() - 10) < 0.05 && model.frames().size() == 14; }, 20000));
    VideoTimeline* timeline = editor->view()->timeline();
    // The positions below are computed from the width, so the timeline must have been laid out
    // first.
    ASSERT_TRUE(runUntil([&] { return timeline->width() > 100; }));

    const QPoint grip = timeline->startHandle().center().toPoint();
    const QPoint quarter(timeline->width() / 4, grip.y());
    QTest::mousePress(timeline, Qt::LeftButton, {}, grip);
    // A drag in Qt is a move event with no button as its cause and the left one in the set of held
    // buttons, hence the two different button arguments.
    QMouseEvent move(QEvent::MouseMove, QPointF(quarter), timeline->mapToGlobal(QPointF(quarter)), Qt::NoButton,
                     Qt::LeftButton, {});
    QCoreApplication::sendEvent(timeline, &move);
    QTest::mouseRelease(timeline, Qt::LeftButton, {}, quarter);
    // The timeline's own mapping supplies the expected start. A quarter of 10 s is 2.5 s, with
    // some slack for whole pixels; the model must then hold exactly that value.
    const double start = timeline->timeAt(quarter.x());
    ASSERT_NEAR(start, 2.5, 0.1);
    EXPECT_EQ(model.start(), start);

    // The picture is the one shown at the handle's time, exactly.
    const int expected = int(std::floor(start * 30 + 1e-3));
    // A start of 2.52 s gives 75.6 and so picture 75. The added 0.001 keeps a product that lands
    // just below a whole number from naming the picture before. The wait is needed because the
    // player delivers its picture later.
    ASSERT_TRUE(runUntil([&] { return counterOf(model.player().picture()) == expected; }, 5000))
        << "shows " << counterOf(model.player().picture()).value_or(-1) << ", not " << expected;

    // Closing now asks first.
    EXPECT_FALSE(editor->window()->close());
    // close() has returned with the window still open and the question showing, so the test can go
    // on to press its Cancel button.
    ASSERT_TRUE(editor->closeQuestion());
    for (QAbstractButton* button : editor->closeQuestion()->buttons())
        if (button->text() == QStringLiteral("Cancel"))
            button->click();
    ASSERT_TRUE(runUntil([&] { return !editor->closeQuestion(); }));

    // The keys go to the window again once the question has gone.
    editor->window()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(editor->window()));
    QTest::keyClick(editor->window(), Qt::Key_S, Qt::ControlModifier);
    // Checked straight after the key press: if the save had not begun, the wait for the work to
    // end would succeed at once and prove nothing.
    ASSERT_TRUE(model.isWorking());
    ASSERT_TRUE(runUntil([&] { return !model.isWorking(); }, 30000));
    // Probes the recording's own path, since this save replaces it. The probe gives the duration
    // as text, hence the conversion from a string.
    const QJsonObject probed = MovieProbe::describe(item.historyURL.toLocalFile());
    EXPECT_NEAR(probed[QStringLiteral("format")][QStringLiteral("duration")].toString().toDouble(), 10 - start, 0.1);
    // The editor now edits the shorter movie, untouched.
    ASSERT_TRUE(runUntil([&] { return std::abs(model.duration() - (10 - start)) < 0.1; }, 10000));
    // The cut is now part of the file, so the range starts at 0 again and the window closes
    // without a question.
    EXPECT_EQ(model.start(), 0);
    EXPECT_FALSE(model.isEdited());
    EXPECT_TRUE(editor->window()->close());
}

// The replaced movie keeps its name: the player must read the new file, not the one it had open.
TEST_F(LiveEditorTest, AfterReplacingThePlayerShowsTheNewMovie)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    const CaptureItem item = storedRecording(4, RecordingSettings::FileFormat::mp4);
    const QString movie = item.historyURL.toLocalFile();
    VideoEditorWindowController* editor = opened(item);
    ASSERT_TRUE(editor);
    VideoEditorModel& model = editor->model();
    ASSERT_TRUE(runUntil([&] { return std::abs(model.duration() - 4) < 0.05; }, 20000));
    // Waiting for picture 0 makes sure that the player really has the old file open before it is
    // replaced; otherwise the test could pass without touching that case.
    ASSERT_TRUE(runUntil([&] { return counterOf(model.player().picture()) == 0; }, 5000));

    model.setStart(1.5);
    QTest::keyClick(editor->window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(model.isWorking());
    ASSERT_TRUE(runUntil([&] { return !model.isWorking(); }, 30000));
    ASSERT_TRUE(runUntil([&] { return std::abs(model.duration() - 2.5) < 0.1; }, 10000));
    EXPECT_EQ(model.current(), 0);

    // What the new file shows first, read on its own.
    auto frames = MovieFrames::open(movie);
    ASSERT_TRUE(frames);
    const std::optional<MoviePicture> first = frames.value()->pictureAt(0, QSize(640, 480));
    ASSERT_TRUE(first);
    // The expected number is read from the saved file through a separate reader, not computed from
    // the cut.
    const std::optional<int> expected = counterOf(first->image);
    ASSERT_TRUE(expected);
    // A cut at 1.5 s falls on picture 45, so 40 leaves a little room and still rules out the old
    // picture 0.
    ASSERT_GE(*expected, 40) << "the kept part starts well after the old first frame";
    ASSERT_TRUE(runUntil([&] { return counterOf(model.player().picture()) == expected; }, 5000))
        << "shows " << counterOf(model.player().picture()).value_or(-1) << ", not " << *expected;
}

// A busy machine left no picture from 1.867 s to 2.333 s. Cut at 1.9 s and saved as it is,
// the recording begins with the picture that was on screen at the cut, and the next one still
// comes 0.433 s later.
TEST_F(LiveEditorTest, ACutInsideAGapBeginsWithThePictureOnScreenAtTheCut)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    FixtureMovie movie;
    movie.seconds = 4;
    movie.tones = {0.5};
    // Leaves out 13 pictures from number 57, that is 57 to 69. Picture 56 (1.867 s) therefore
    // stays on screen until picture 70 (2.333 s).
    movie.gap = {57, 13};
    const CaptureItem item = storedRecording(movie);
    VideoEditorWindowController* editor = opened(item);
    ASSERT_TRUE(editor);
    VideoEditorModel& model = editor->model();
    ASSERT_TRUE(runUntil([&] { return std::abs(model.duration() - 4) < 0.05; }, 20000));
    // 1.9 s would be picture 57, which is left out, so the player must show 56.
    model.setStart(1.9);
    ASSERT_TRUE(runUntil([&] { return counterOf(model.player().picture()) == 56; }, 5000));

    QTest::keyClick(editor->window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(model.isWorking());
    ASSERT_TRUE(runUntil([&] { return !model.isWorking(); }, 30000));
    ASSERT_TRUE(runUntil([&] { return std::abs(model.duration() - 2.1) < 0.1; }, 10000));
    // The cut moves picture 70 to 2.333 - 1.9 = 0.433 s in the new movie; before that 56 must
    // still be showing. Scrubbing only asks for the picture, so the answer is waited for.
    const auto shownAt = [&](double seconds) {
        model.scrub(seconds);
        return runUntil([&] { return counterOf(model.player().picture()) == (seconds < 0.433 ? 56 : 70); }, 5000);
    };
    EXPECT_TRUE(shownAt(0)) << counterOf(model.player().picture()).value_or(-1);
    EXPECT_TRUE(shownAt(0.4)) << counterOf(model.player().picture()).value_or(-1);
    EXPECT_TRUE(shownAt(0.45)) << counterOf(model.player().picture()).value_or(-1);
}

// Save cannot write the user's copy of the recording: the editor says so and nothing changes,
// neither the recording nor the range; once the folder takes writes again, the same Save trims
// the original recording once.
TEST_F(LiveEditorTest, ASaveThatCannotWriteTheUsersCopyChangesNothingAndTheNextTrimsOnce)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    // Saving gives the recording a second file besides the one in the history, and a replacing
    // save has to keep the two in step.
    const auto saved = await(library.saveRecording(storedRecording(4)));
    ASSERT_TRUE(saved);
    const QString movie = saved->historyURL.toLocalFile();
    const QString savedPath = *saved->record.savedFile;
    const QString savedFolder = QFileInfo(savedPath).path();
    const auto historyBefore = readFile(movie);
    const auto savedBefore = readFile(savedPath);
    // Refuses only paths inside the user's folder, so the history file could still be written and
    // a half-done save would show. The slash keeps a folder whose name merely begins the same from
    // matching.
    layer->failure = [savedFolder](const QString&, const QString& path) {
        return path.startsWith(savedFolder + u'/') ? std::make_error_code(std::errc::permission_denied)
                                                   : std::error_code();
    };
    VideoEditorWindowController* editor = opened(saved.value());
    ASSERT_TRUE(editor);
    VideoEditorModel& model = editor->model();
    ASSERT_TRUE(runUntil([&] { return std::abs(model.duration() - 4) < 0.05; }, 20000));
    model.setStart(1.5);

    // Created before the key press so that the failure is caught in it.
    CapturedLog log;
    QTest::keyClick(editor->window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(model.isWorking());
    ASSERT_TRUE(runUntil([&] { return !model.isWorking(); }, 30000));
    EXPECT_EQ(log.lines().filter(QStringLiteral("Save edited video failed")).size(), 1);
    EXPECT_EQ(readFile(movie), historyBefore);
    EXPECT_EQ(readFile(savedPath), savedBefore);
    EXPECT_EQ(recordOnDisk(saved->historyURL), saved->record);
    // The range must survive the failure, because the second save below uses it without setting it
    // again.
    EXPECT_EQ(model.start(), 1.5);
    EXPECT_NEAR(model.duration(), 4, 0.05);

    // An empty error code means success, so writes go through again.
    layer->failure = [](const QString&, const QString&) { return std::error_code(); };
    QTest::keyClick(editor->window(), Qt::Key_S, Qt::ControlModifier);
    ASSERT_TRUE(model.isWorking());
    ASSERT_TRUE(runUntil([&] { return !model.isWorking(); }, 30000));
    // 4 - 1.5 leaves 2.5 s. Had the failed attempt already trimmed the recording, a second trim
    // would leave about 1 s.
    ASSERT_TRUE(runUntil([&] { return std::abs(model.duration() - 2.5) < 0.1; }, 10000));
    EXPECT_NEAR(VideoFiles::duration(movie).value_or(0), 2.5, 0.1);
    EXPECT_EQ(readFile(savedPath), readFile(movie));
}

TEST_F(LiveEditorTest, VolumeAtZeroSavesSilence)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    const CaptureItem item = storedRecording(3, RecordingSettings::FileFormat::mp4);
    // A missing level becomes -1000 and fails here, so the silence found later cannot come from a
    // recording that had no sound to begin with.
    ASSERT_GT(MovieProbe::maxVolume(item.historyURL.toLocalFile(), 0).value_or(-1000), -20) << "the recording has a tone";
    RecordingSettings recording = settings.recording();
    // Makes Ctrl+S write to the chosen file instead of replacing the recording.
    recording.editorSave.replaces = false;
    settings.setRecording(recording);
    VideoEditorWindowController* editor = opened(item);
    ASSERT_TRUE(editor);
    ASSERT_TRUE(runUntil([&] { return editor->model().hasAudio(); }, 10000));
    editor->view()->volume()->slider()->setValue(0);
    ASSERT_EQ(editor->model().gain(), 0);
    QTest::keyClick(editor->window(), Qt::Key_S, Qt::ControlModifier);
    // Both conditions are needed: the file may exist while it is still being written, and the
    // editor is also idle before the save begins.
    ASSERT_TRUE(runUntil([&] { return QFileInfo::exists(chosenFile) && !editor->model().isWorking(); }, 30000));
    // A level must be found at all: zero volume has to give a silent track, not a movie without
    // one.
    const std::optional<double> loudest = MovieProbe::maxVolume(chosenFile, 0);
    ASSERT_TRUE(loudest) << "the sound track is kept";
    EXPECT_LE(*loudest, -90);
    EXPECT_FALSE(editor->model().isEdited()) << "saved as a file, nothing is lost by closing";
}

TEST_F(LiveEditorTest, ATruncatedMovieOpensWithoutHarmAndNothingIsRemoved)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    const CaptureItem item = storedRecording(4, RecordingSettings::FileFormat::mp4);
    const QString movie = item.historyURL.toLocalFile();
    QFile file(movie);
    // Keeps only the first third of the bytes, as if writing had been broken off.
    ASSERT_TRUE(file.resize(file.size() / 3));
    // Taken after the cut, so the comparison at the end shows whether the editor changed the
    // damaged file.
    const qint64 size = QFileInfo(movie).size();
    VideoEditorWindowController* editor = opened(item);
    ASSERT_TRUE(editor);
    EXPECT_TRUE(editor->window()->isVisible());
    // Nothing is waited for here, since a damaged movie may not yield a duration or a picture. The
    // calls only have to be survived; reset() takes back the new start so that closing asks no
    // question.
    editor->model().togglePlay();
    editor->model().scrub(1);
    editor->model().setStart(0.5);
    editor->model().reset();
    editor->window()->close();
    EXPECT_TRUE(coordinator.windows().empty());
    EXPECT_EQ(QFileInfo(movie).size(), size);
    // The damaged recording must still be listed in the history under its own id, not dropped as
    // unreadable.
    const QList<CaptureItem> history = await(library.history());
    ASSERT_EQ(history.size(), 1);
    EXPECT_EQ(history[0].record.id, item.record.id);
}

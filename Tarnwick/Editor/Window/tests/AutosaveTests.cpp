#include "Tarnwick/Editor/Styles/Bars/BottomBar.h"
#include "Tarnwick/Editor/Styles/Bars/DragHandle.h"
#include "Tarnwick/Editor/Window/tests/WindowTestSupport.h"

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Autosave = EditorTest;

TEST_F(Autosave, AWindowOnlyLookedAtWritesNothingYetGetsItsDragPreview)
{
    const CaptureItem item = storedPicture();
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->bottomBar().dragHandle().preview().cacheKey() == window->session().base().cacheKey());
    ASSERT_TRUE(runAutosave(*window));
    EXPECT_FALSE(storedDocument(item)) << "nothing changed, nothing written";
    const QImage preview = window->bottomBar().dragHandle().preview();
    EXPECT_EQ(preview.size(), QSize(300, 200));
    EXPECT_EQ(preview.cacheKey(), window->session().base().cacheKey()) << "unedited, the picture is its own preview";
    ASSERT_TRUE(window->autosave().preparedDrag());
    EXPECT_TRUE(QFileInfo::exists(window->autosave().preparedDrag()->path));
    window->close();
    EXPECT_FALSE(storedDocument(item));
}

// A large picture's drag preview is reduced on the pool: the main thread never holds a second
// copy of the whole picture for it.
TEST_F(Autosave, ALargePicturesDragPreviewIsReduced)
{
    EditorWindow* window = open(storedPicture(1600, 900));
    ASSERT_TRUE(window);
    ASSERT_TRUE(runAutosave(*window));
    EXPECT_EQ(window->bottomBar().dragHandle().preview().size(), QSize(EditorAutosave::previewSide, 288));
    ASSERT_TRUE(window->autosave().preparedDrag());
    EXPECT_EQ(QImage(window->autosave().preparedDrag()->path).size(), QSize(1600, 900)) << "the dragged file is whole";
    window->close();
}

// Every change pushes the pass back: a burst ends in one write of its last state.
TEST_F(Autosave, TenChangesInABurstMakeOneWriteOfTheLast)
{
    const CaptureItem item = storedPicture();
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    QSignalSpy ended(&window->autosave(), &EditorAutosave::passEnded);
    for (int i = 0; i < 10; ++i) {
        addMark(*window, Rect{10.0 + i, 10, 30, 30});
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(window->autosave().isScheduled());
    EXPECT_FALSE(storedDocument(item)) << "written before the wait ran out";
    EXPECT_EQ(sleeper.requested.back(), EditorAutosave::delay);
    sleeper.wake();
    ASSERT_TRUE(runUntil([&] { return !ended.isEmpty(); }));
    // Let every other waiter of the burst resume.
    runUntil([&] { return sleeper.waiting() == 0; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ended.size(), 1);
    EXPECT_EQ(storedMarks(item), 10);
}

TEST_F(Autosave, NothingIsWrittenWhileTextIsTypedAndTheEndOfTypingWrites)
{
    const CaptureItem item = storedPicture();
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    addMark(*window);
    window->session().setEditingTextID(QUuid::createUuid());
    ASSERT_TRUE(runAutosave(*window));
    EXPECT_FALSE(storedDocument(item));
    window->session().setEditingTextID(std::nullopt);
    window->session().bumpRevision();
    ASSERT_TRUE(runAutosave(*window));
    EXPECT_EQ(storedMarks(item), 1);
}

// Closing half a second after a change writes it at once, without the crop still being
// dragged; the pass that waited is dropped.
TEST_F(Autosave, ClosingWritesAtOnceWithoutAPendingCrop)
{
    const CaptureItem item = storedPicture();
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    QSignalSpy ended(&window->autosave(), &EditorAutosave::passEnded);
    addMark(*window);
    window->session().setTool(EditorTool::crop);
    window->session().setPendingCrop(Rect{10, 10, 100, 100});
    QCoreApplication::processEvents();
    window->close();
    const auto document = storedDocument(item);
    ASSERT_TRUE(document);
    EXPECT_EQ(document->value(QStringLiteral("annotations")).toArray().size(), 1);
    EXPECT_FALSE(document->contains(QStringLiteral("crop")));
    EXPECT_TRUE(coordinator.windows().isEmpty());
    sleeper.wake();
    runUntil([&] { return sleeper.waiting() == 0; });
    QCoreApplication::processEvents();
    EXPECT_TRUE(ended.isEmpty()) << "a pass ran after the close";
}

// A history that cannot be written: each pass says so in the log and the window goes on; the
// first pass after writing works again writes the marks.
TEST_F(Autosave, AWriteErrorIsLoggedAndALaterPassWrites)
{
    const CaptureItem item = storedPicture();
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    layer->failure = [](const QString&, const QString& path) {
        return path.contains(QStringLiteral("document")) ? std::make_error_code(std::errc::permission_denied)
                                                          : std::error_code();
    };
    addMark(*window);
    ASSERT_TRUE(runAutosave(*window));
    EXPECT_FALSE(storedDocument(item));
    EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR [editor] Autosave failed: ")).size(), 1) << log.lines().join(u'\n').toStdString();
    layer->failure = [](const QString&, const QString&) { return std::error_code(); };
    window->session().setSelection({});
    window->session().bumpRevision();
    ASSERT_TRUE(runAutosave(*window));
    EXPECT_EQ(storedMarks(item), 1);
}

// Quitting writes every window's edit data at once.
TEST_F(Autosave, SaveAllWritesEveryOpenWindow)
{
    const CaptureItem first = storedPicture();
    const CaptureItem second = storedPicture(120, 90);
    EditorWindow* one = open(first);
    EditorWindow* two = open(second);
    ASSERT_TRUE(one && two);
    addMark(*one);
    addMark(*two);
    addMark(*two, Rect{5, 5, 10, 10});
    coordinator.saveAll();
    EXPECT_EQ(storedMarks(first), 1);
    EXPECT_EQ(storedMarks(second), 2);
}

} // namespace

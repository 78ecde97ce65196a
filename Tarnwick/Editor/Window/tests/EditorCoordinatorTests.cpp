/*
 * Checks how the coordinator turns open commands into editor windows: from stored captures,
 * picture files, project files and the clipboard. A test puts its input in the library, the
 * defaults or a temporary folder, sends the command, then runs the event loop until a signal or a
 * state shows the outcome. Refusals are judged by three things together: no window, an unchanged
 * history and, for projects, a line in the log. Signal spies have to be in place before the
 * command, since some outcomes are signalled before perform returns.
 */
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/EditorModel/Model/ShotProject.h"
#include "Tarnwick/Editor/Window/tests/WindowTestSupport.h"

#include <QBuffer>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Coordinator = EditorTest;

// Encodes in memory: the buffer writes straight into `png`, so the array holds the whole file once
// save returns.
QByteArray pngOf(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

TEST_F(Coordinator, TwoQuickOpensGiveOneWindowAndALaterOneBringsItForward)
{
    const CaptureItem item = storedPicture();
    // The second comes while the first loads, or (when the picture was read at once) once its
    // window is up: one window either way.
    coordinator.perform(EditorCommand::open(item));
    coordinator.perform(EditorCommand::open(item));
    ASSERT_TRUE(runUntil([&] { return !coordinator.isOpening(item.record.id); }));
    // A second load would still be reading the picture on the thread pool.
    ASSERT_TRUE(runUntilIdle());
    ASSERT_EQ(coordinator.windows().size(), 1);
    EditorWindow* window = coordinator.windows().first();
    // Minimized first, so that the third open has a visible effect to check besides making no
    // second window.
    window->showMinimized();
    coordinator.perform(EditorCommand::open(item));
    // Comparing the list with the old pointer proves that the window was reused, not closed and
    // replaced by another.
    EXPECT_EQ(coordinator.windows(), QList<EditorWindow*>{window});
    EXPECT_FALSE(window->isMinimized());
    EXPECT_FALSE(coordinator.isOpening(item.record.id));

    // Closed, it is forgotten; the next open makes a new window.
    window->close();
    EXPECT_TRUE(coordinator.windows().isEmpty());
    EXPECT_TRUE(open(item));
}

// The session works at a scale of at least 1, while the document keeps the recorded 0.5, so
// writing the edit data does not lose the record's value.
TEST_F(Coordinator, ARecordScaleBelowOneOpensAtOneAndKeepsItInTheDocument)
{
    EditorWindow* window = open(storedPicture(200, 100, 0.5));
    ASSERT_TRUE(window);
    EXPECT_EQ(window->session().scale(), 1);
    EXPECT_EQ(window->session().document().pointScale, 0.5);
}

// Edit data made for a picture one pixel wider are set aside; the picture opens unmarked.
TEST_F(Coordinator, EditDataThatDoNotFitThePictureAreSetAside)
{
    const CaptureItem item = storedPicture();
    AnnotationDocument wrong(Size{301, 200});
    wrong.annotations.append(redRectangle(Rect{1, 1, 10, 10}));
    // The answer is false on success, here and in the next test, which finds the marks stored
    // after the same call.
    ASSERT_FALSE(library.saveProjectNow(wrong.projectData().value(), item));
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->session().document().annotations.isEmpty());
    EXPECT_FALSE(storedDocument(item)) << "the unreadable edit data are no longer loaded";
    // The log gives the identifier in capitals and without braces, so the filter has to be built
    // the same way to match.
    const QString id = item.record.id.toString(QUuid::WithoutBraces).toUpper();
    EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR [editor] Unreadable project for ") + id).size(), 1)
        << log.lines().join(u'\n').toStdString();
}

TEST_F(Coordinator, EditDataThatFitOpenWithTheirMarks)
{
    const CaptureItem item = storedPicture();
    // The size has to equal the stored picture's 300 × 200; the test above shows that one pixel of
    // difference is enough to lose the marks.
    AnnotationDocument stored(Size{300, 200});
    stored.annotations.append(redRectangle(Rect{1, 1, 10, 10}));
    ASSERT_FALSE(library.saveProjectNow(stored.projectData().value(), item));
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    EXPECT_EQ(window->session().document().annotations.size(), 1);
    EXPECT_TRUE(log.lines().filter(QStringLiteral("[editor]")).isEmpty()) << log.lines().join(u'\n').toStdString();
}

// A missing entry and a name that no tool has both fall back to the arrow; only a known name is
// taken over.
TEST_F(Coordinator, ANewWindowStartsWithTheLastToolStored)
{
    const struct {
        std::optional<QString> stored;
        EditorTool expected;
    } cases[] = {
        {std::nullopt, EditorTool::arrow},
        {QStringLiteral("no such tool"), EditorTool::arrow},
        {QStringLiteral("pencil"), EditorTool::pencil},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.value_or(QStringLiteral("(none)")).toStdString());
        // The defaults outlive each round, so the case without an entry removes it explicitly.
        // Either way this comes before the open, as the new window takes its tool from what is
        // stored then.
        if (c.stored)
            defaults.setValue(ToolStyleStore::Keys::lastTool, *c.stored);
        else
            defaults.remove(ToolStyleStore::Keys::lastTool);
        EditorWindow* window = open(storedPicture(50, 50));
        ASSERT_TRUE(window);
        EXPECT_EQ(window->session().tool(), c.expected);
        window->close();
    }
}

TEST_F(Coordinator, AnyChangeOfTheScreenshotSettingsAppliesTheDrawingStyle)
{
    changeSettings([](ScreenshotSettings& s) { s.drawingStyle = DrawingStyle::classic; });
    ASSERT_TRUE(runUntil([&] { return defaults.value(ToolStyleStore::Keys::drawingStyle).toString() == u"classic"; }));
    // The stored style changed behind the store's back: the next change of any setting puts
    // it right.
    defaults.setValue(ToolStyleStore::Keys::drawingStyle, QStringLiteral("pencil"));
    // The sound setting has nothing to do with drawing. The settings still say classic, so
    // applying them again replaces the pencil written above.
    changeSettings([](ScreenshotSettings& s) { s.playSound = !s.playSound; });
    EXPECT_TRUE(runUntil([&] { return defaults.value(ToolStyleStore::Keys::drawingStyle).toString() == u"classic"; }));
}

TEST_F(Coordinator, ARecordingIsNotOpened)
{
    CaptureItem item = storedPicture();
    item.record.mode = CaptureRecord::recordingMode;
    coordinator.perform(EditorCommand::open(item));
    // Asked right after the command, with no event loop run between: the recording is turned down
    // before a load begins, not after one fails.
    EXPECT_FALSE(coordinator.isOpening(item.record.id));
    EXPECT_TRUE(coordinator.windows().isEmpty());
}

TEST_F(Coordinator, AnImageFileBecomesANewCaptureNamedAfterIt)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("Plan.final.png"));
    ASSERT_TRUE(picture(64, 48).save(path));
    QSignalSpy opened(&coordinator, &EditorCoordinator::windowOpened);
    coordinator.perform(EditorCommand::openFile(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(runUntil([&] { return !opened.isEmpty(); }));
    EditorWindow* window = coordinator.windows().first();
    EXPECT_EQ(window->session().base().size(), QSize(64, 48));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Editor")) << "a file has no window title";
    ASSERT_TRUE(window->session().item());
    // One entry, so the file went into the history once, as the capture that the window's session
    // refers to.
    EXPECT_EQ(await(library.history()).size(), 1);
}

TEST_F(Coordinator, AFileThatIsNoPictureIsRefused)
{
    QTemporaryDir folder;
    // The name promises a PNG and the content is plain text, so the refusal has to come from
    // reading the data, not from the extension.
    const QString path = folder.filePath(QStringLiteral("notes.png"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    QSignalSpy failed(&coordinator, &EditorCoordinator::openFailed);
    coordinator.perform(EditorCommand::openFile(QUrl::fromLocalFile(path)));
    ASSERT_TRUE(runUntil([&] { return !failed.isEmpty(); }));
    EXPECT_TRUE(coordinator.windows().isEmpty());
    EXPECT_TRUE(await(library.history()).isEmpty());
}

TEST_F(Coordinator, NothingOnTheClipboardOpensNothing)
{
    QSignalSpy failed(&coordinator, &EditorCoordinator::openFailed);
    coordinator.perform(EditorCommand::openClipboard());
    // Counted without a wait: an empty clipboard is reported from within perform itself.
    EXPECT_EQ(failed.size(), 1);
    EXPECT_TRUE(coordinator.windows().isEmpty());
}

// Writes project files into a folder of its own and opens them as a user would, through the
// coordinator. The files can be made of raw JSON, so a test can put in values that a real project
// would not have.
class Projects : public EditorTest {
protected:
    // The local QFile closes on return, which flushes the data, so the path handed back names a
    // complete file.
    QString write(const QString& name, const QByteArray& data)
    {
        const QString path = folder.filePath(name);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(data);
        return path;
    }

    // The scale is spliced in as bare text, so "-1" or "1e308" arrives as a JSON number exactly as
    // written. The document declares 40 × 30, the size of the `png` member, so that a case fails
    // for its own fault and not for a size that does not match.
    static QByteArray project(const QByteArray& scale, const QByteArray& image, qint64 version = 2,
                              const QByteArray& marks = "[]")
    {
        return R"({"version":)" + QByteArray::number(version) + R"(,"scale":)" + scale
             + R"(,"document":{"imageSize":[40,30],"annotations":)" + marks + R"(},"image":")" + image.toBase64()
             + R"("})";
    }

    // Answers whether a window opened.
    bool openProject(const QString& path)
    {
        QSignalSpy opened(&coordinator, &EditorCoordinator::windowOpened);
        QSignalSpy failed(&coordinator, &EditorCoordinator::openFailed);
        coordinator.perform(EditorCommand::openFile(QUrl::fromLocalFile(path)));
        runUntil([&] { return !opened.isEmpty() || !failed.isEmpty(); }, 20000);
        // False stands for a refusal and also for a wait that ran out, which is why the refusal
        // cases count log lines as well.
        return !opened.isEmpty();
    }

    QTemporaryDir folder;
    QByteArray png = pngOf(picture(40, 30));
};

// Scales that would make every size in the editor nothing or endless, a picture that would
// take gigabytes, a file larger than any project: refused before anything reaches the history.
TEST_F(Projects, HostileProjectsAreRefusedAndTheHistoryStaysAsItWas)
{
    // The first 33 bytes of a PNG are its 8-byte signature and the 25-byte header chunk. Width and
    // height are big-endian at offsets 16 and 20, and 00 01 86 A0 is 65,536 + 34,304 + 160 =
    // 100,000.
    QByteArray huge = png.left(33);
    // The header chunk declares 100,000 × 100,000 pixels.
    for (int at : {16, 20}) {
        huge[at] = 0;
        huge[at + 1] = 0x01;
        huge[at + 2] = char(0x86);
        huge[at + 3] = char(0xA0);
    }
    const struct {
        const char* name;
        QByteArray data;
    } cases[] = {
        {"scale 0", project("0", png)},
        {"scale -1", project("-1", png)},
        {"scale 1e308", project("1e308", png)},
        {"100,000 squared", project("1", huge)},
        {"no picture", project("1", "not a picture")},
        {"no JSON", "{\"version\":"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The log grows from case to case, so each one is held to a single new line, not to a
        // total.
        const qsizetype before = log.lines().filter(QStringLiteral("ERROR [editor] Open project failed")).size();
        EXPECT_FALSE(openProject(write(QString::fromLatin1(c.name) + QStringLiteral(".shot"), c.data)));
        EXPECT_EQ(log.lines().filter(QStringLiteral("ERROR [editor] Open project failed")).size(), before + 1);
    }
    // Larger than any project: refused by its size, unread (the file is sparse).
    const QString large = folder.filePath(QStringLiteral("large.shot"));
    QFile file(large);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused; resize sets it without
    // writing any content.
    ASSERT_TRUE(file.resize(ShotProject::maxDataBytes + 1));
    file.close();
    EXPECT_FALSE(openProject(large));
    EXPECT_TRUE(log.lines().filter(QStringLiteral("larger than any project")).size() == 1)
        << log.lines().join(u'\n').toStdString();
    EXPECT_TRUE(await(library.history()).isEmpty());
    EXPECT_TRUE(coordinator.windows().isEmpty());
}

TEST_F(Projects, AProjectOpensAsANewCaptureWithItsMarks)
{
    AnnotationDocument document(Size{40, 30});
    document.annotations.append(redRectangle(Rect{2, 2, 10, 8}));
    const QByteArray data = ShotProject(png, 2, document).data().value();
    // The extension in capitals is still the project's.
    ASSERT_TRUE(openProject(write(QStringLiteral("Board.SHOT"), data)));
    EditorWindow* window = coordinator.windows().first();
    EXPECT_EQ(window->session().document().annotations.size(), 1);
    EXPECT_EQ(window->session().scale(), 2) << "the project's scale, not the picture's";
    ASSERT_TRUE(window->session().item());
    // Read from the library rather than the window: the marks were stored with the new capture,
    // not just shown.
    EXPECT_EQ(storedMarks(*window->session().item()), 1);
}

TEST_F(Projects, AProjectOfANewerVersionOpensAndSaysSo)
{
    AnnotationDocument document(Size{40, 30});
    ShotProject newer(png, 1, document);
    // Set after construction, so the data carry a version above the one the constructor gives.
    newer.version = 5;
    ASSERT_TRUE(openProject(write(QStringLiteral("newer.shot"), newer.data().value())));
    EXPECT_EQ(log.lines().filter(QStringLiteral("INFO [editor] Project from a newer version")).size(), 1);
}

// The application gives freed memory back once the last of a closed window is gone.
TEST_F(Coordinator, AClosedWindowIsToldOfOnceAndThenDeleted)
{
    EditorWindow* first = open(storedPicture());
    ASSERT_TRUE(first);
    // Becomes null when the window is destroyed, which is how the test sees the deletion without
    // touching a dead pointer.
    QPointer<EditorWindow> closing(first);
    QSignalSpy closed(&coordinator, &EditorCoordinator::windowClosed);
    first->close();
    EXPECT_EQ(closed.size(), 1);
    ASSERT_TRUE(runUntil([&] { return closing.isNull(); })) << "a closed window is deleted, not kept";
    // Counted again after the deletion, because destroying the window must not announce the close
    // a second time.
    EXPECT_EQ(closed.size(), 1);
}

} // namespace

// The history window over a real library holding 10,000 captures on disk.

#include "Tarnwick/CaptureLibrary/tests/LibraryTestSupport.h"
#include "Tarnwick/History/HistoryGrid.h"
#include "Tarnwick/History/HistoryLibrary.h"
#include "Tarnwick/History/HistoryView.h"
#include "Tarnwick/History/HistoryWindow.h"
#include "Tarnwick/History/HistoryWindowController.h"
#include "Tarnwick/History/tests/HistoryFakes.h"
#include "tests/support/RunUntil.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDirIterator>
#include <QLineEdit>
#include <QProcess>
#include <QScrollBar>
#include <QTest>
#include <QThreadPool>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

// Also the base for the waits after a removal: with two captures gone, the model must come down to
// 9,998.
constexpr int seeded = 10'000;

// Seeds a library on disk for each test, opens the window over it and leaves the test to drive it
// with simulated mouse and key events. The desktop and the app actions are recorded instead of
// carried out, so a test can tell which way a command went.
class HistoryWindowTest : public LibraryTest {
protected:
    void SetUp() override
    {
        QProcess seed;
        seed.start(QStringLiteral("python3"), {QStringLiteral(HISTORY_SEED_SCRIPT), root(), QStringLiteral("--count"),
                                               QString::number(seeded)});
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs against a
        // partly filled library.
        ASSERT_TRUE(seed.waitForFinished(120'000)) << "the seeding script did not finish";
        ASSERT_EQ(seed.exitCode(), 0) << seed.readAllStandardError().toStdString();
        controller.show();
        // The newest month shows first; the whole history follows.
        ASSERT_TRUE(runUntil([&] { return controller.model().items().size() == seeded; }, 30'000));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(controller.window()));
    }

    // A listing still running on the pool reads the store, which goes with the fixture.
    void TearDown() override
    {
        QThreadPool::globalInstance()->waitForDone();
        // Finished jobs may have posted results to this thread; they are delivered while the
        // objects that receive them still exist.
        QCoreApplication::processEvents();
    }

    HistoryView& view() { return *controller.view(); }
    HistoryGrid& grid() { return view().grid(); }
    // An item without a tile rectangle fails the test but still yields a null point, so the empty
    // optional is never dereferenced. Callers scroll to the item first when it may lie outside the
    // viewport.
    QPoint centreOf(const CaptureItem& item)
    {
        const std::optional<QRect> rect = grid().tileRect(item.id());
        EXPECT_TRUE(rect);
        return rect ? rect->center() : QPoint();
    }
    // Counts folders only, since a capture goes to the trash as a whole folder.
    QStringList trashed() const
    {
        return QDir(trashFiles()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    }

    LiveHistoryLibrary historyLibrary{library};
    FakeDesktop desktop;
    QList<AppAction> performed;
    // Declared last, so it is destroyed first, while the library, the desktop and the action list
    // it refers to still exist.
    HistoryWindowController controller{historyLibrary, desktop, defaults,
                                       [this](const AppAction& action) { performed.append(action); }};
};

} // namespace

TEST_F(HistoryWindowTest, TheSearchNarrowsAsTyped)
{
    QLineEdit& search = view().searchField();
    search.setFocus();
    QList<qsizetype> counts;
    for (const QChar c : QStringLiteral("resu")) {
        // One count is taken after each of r, re, res and resu. It is read right after the key
        // press, so the filtering has to happen within the key event.
        QTest::keyClick(&search, c.toLatin1());
        counts.append(controller.model().visible().size());
    }
    // "r" is in several names, "resu" only in "Résumé.txt".
    for (qsizetype i = 1; i < counts.size(); ++i)
        EXPECT_LE(counts[i], counts[i - 1]);
    // Without this strict check, a search that filtered nothing would pass the loop above with
    // four equal counts.
    EXPECT_LT(counts.last(), counts.first());
    ASSERT_FALSE(controller.model().visible().isEmpty());
    for (const CaptureItem& item : controller.model().visible())
        EXPECT_EQ(item.record.windowTitle, QStringLiteral("Résumé.txt"));
    // The field now holds resuzzz, which no name contains, so the view turns to page 1, the one
    // with the empty title.
    QTest::keyClicks(&search, QStringLiteral("zzz"));
    EXPECT_EQ(view().page(), 1);
    EXPECT_EQ(view().emptyText(), QStringLiteral("Nothing found"));
}

TEST_F(HistoryWindowTest, DoubleClickOpensAPictureInTheEditorAndPlaysARecording)
{
    const QList<CaptureItem>& first = controller.model().visible();
    const auto picture = std::find_if(first.begin(), first.end(), [](const CaptureItem& i) { return !i.isRecording(); });
    const auto movie = std::find_if(first.begin(), first.end(), [](const CaptureItem& i) { return i.isRecording(); });
    ASSERT_TRUE(picture != first.end() && movie != first.end());
    // Copied out because the iterators point into the model's own list, which later events may
    // change.
    const CaptureItem shot = *picture;
    const CaptureItem recording = *movie;
    // Brings the tile into the viewport, so that the click lands on it.
    grid().scrollToItem(shot.id());
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, centreOf(shot));
    EXPECT_EQ(performed, QList<AppAction>{AppAction::editor(EditorCommand::open(shot))});
    EXPECT_EQ(controller.model().selection(), QSet<QUuid>{shot.id()});

    grid().scrollToItem(recording.id());
    QTest::mouseDClick(grid().viewport(), Qt::LeftButton, {}, centreOf(recording));
    EXPECT_TRUE(runUntil([&] { return !desktop.opened.isEmpty(); })) << "the recording plays";
    // Still the one action from the picture: the recording went to the desktop and not through the
    // app's actions.
    EXPECT_EQ(performed.size(), 1);
}

TEST_F(HistoryWindowTest, DeleteMovesTheTwoSelectedFoldersToTheTrashAndOnlyThose)
{
    // A copy, since the model's list changes once the captures are deleted. Items 1 and 3 are
    // chosen with item 2 between them, so a Control click that selected a range would be noticed.
    const QList<CaptureItem> first = controller.model().visible();
    const CaptureItem a = first[1];
    const CaptureItem b = first[3];
    const CaptureItem between = first[2];
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, centreOf(a));
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, Qt::ControlModifier, centreOf(b));
    ASSERT_EQ(controller.model().selection(), (QSet<QUuid>{a.id(), b.id()}));
    grid().setFocus();
    QTest::keyClick(&grid(), Qt::Key_Delete);
    ASSERT_TRUE(runUntil([&] { return controller.model().items().size() == seeded - 2; }, 30'000));
    // The history URL names a file inside the capture's own folder, so the path of that file is
    // the folder that must be gone.
    const QString folderA = QFileInfo(a.historyURL.toLocalFile()).path();
    const QString folderB = QFileInfo(b.historyURL.toLocalFile()).path();
    EXPECT_FALSE(QFileInfo::exists(folderA));
    EXPECT_FALSE(QFileInfo::exists(folderB));
    EXPECT_TRUE(QFileInfo::exists(QFileInfo(between.historyURL.toLocalFile()).path()));
    EXPECT_EQ(trashed().size(), 2);
    EXPECT_TRUE(controller.model().selection().isEmpty());
}

TEST_F(HistoryWindowTest, AFolderDamagedWhileTheWindowIsOpenLeavesItWorking)
{
    const QList<CaptureItem> first = controller.model().visible();
    // Two kinds of damage: the first folder vanishes altogether, while the second stays but its
    // metadata can no longer be parsed.
    const CaptureItem removed = first[0];
    const CaptureItem garbled = first[1];
    const CaptureItem intact = first[2];
    ASSERT_TRUE(QDir(QFileInfo(removed.historyURL.toLocalFile()).path()).removeRecursively());
    QFile meta(QFileInfo(garbled.historyURL.toLocalFile()).path() + QStringLiteral("/meta.json"));
    ASSERT_TRUE(meta.open(QIODevice::WriteOnly | QIODevice::Truncate));
    meta.write("{ not json");
    // Closing flushes the broken text to disk before the library is listed again.
    meta.close();
    // The tiles of the damaged folders are painted before the history changes.
    grid().viewport()->repaint();
    // The files were changed behind the library's back, so the signal is sent by hand to make the
    // model list them anew.
    emit library.historyDidChange();
    ASSERT_TRUE(runUntil([&] { return controller.model().items().size() == seeded - 2; }, 30'000));
    // Both damaged captures were at the front, so the third one now leads.
    EXPECT_EQ(controller.model().visible().first().id(), intact.id());
    // Halfway down, the grid has to lay out and paint tiles other than those it showed at the top.
    grid().verticalScrollBar()->setValue(grid().verticalScrollBar()->maximum() / 2);
    grid().viewport()->repaint();
    EXPECT_FALSE(grid().shownItems().isEmpty());
    QTest::keyClicks(&view().searchField(), QStringLiteral("files"));
    // Page 2 is the one with the tiles, so the search still finds captures after the damage.
    EXPECT_EQ(view().page(), 2);
}

TEST_F(HistoryWindowTest, ClosingStopsFollowingAndKeepsTheFilterSearchSelectionAndFrame)
{
    const CaptureItem item = controller.model().visible().first();
    QTest::mouseClick(grid().viewport(), Qt::LeftButton, {}, centreOf(item));
    view().filterButtons().button(int(HistoryFilter::screenshots))->click();
    QTest::keyClicks(&view().searchField(), QStringLiteral("fil"));
    // Moved away from where it opened, so that a window placed by default would not match the
    // frame compared below.
    controller.window()->move(controller.window()->pos() + QPoint(30, 20));
    controller.window()->close();
    EXPECT_FALSE(controller.model().isObserving());
    // Closing also empties the preview cache, so a hidden window holds no pictures.
    EXPECT_EQ(controller.model().previews().cachedCount(), 0);
    EXPECT_TRUE(defaults.contains(HistoryWindowController::frameKey));

    // The same controller opens again, so the search, filter and selection come from what it kept
    // in memory.
    controller.show();
    EXPECT_TRUE(controller.model().isObserving());
    EXPECT_EQ(view().searchField().text(), QStringLiteral("fil"));
    EXPECT_TRUE(view().filterButtons().button(int(HistoryFilter::screenshots))->isChecked());
    EXPECT_EQ(controller.model().selection(), QSet<QUuid>{item.id()});

    // The next launch's window takes the frame the last one had.
    const QRect frame = controller.window()->geometry();
    // Closed before the second controller starts, so that the stored frame is the one just read.
    controller.window()->close();
    // A new controller shares only the library, the desktop and the defaults with the first, so
    // the frame can reach it only through the defaults.
    HistoryWindowController next(historyLibrary, desktop, defaults, [](const AppAction&) {});
    next.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(next.window()));
    EXPECT_EQ(next.window()->geometry(), frame);
    next.window()->close();
}

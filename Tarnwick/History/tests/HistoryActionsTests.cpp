/*
 * Exercises the history's actions and menu against a fake library and a fake desktop, which record
 * what they are asked and can be told to fail. The tests act on an item, wait for the task or turn
 * the event loop until the effect is there, and then compare the recorded calls, the toast, the
 * log lines or the actions handed to the application. The last test also fills a real model,
 * because what the menu removes depends on its selection.
 */
#include "Tarnwick/History/HistoryActions.h"
#include "Tarnwick/History/HistoryMenu.h"
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/tests/HistoryFakes.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "tests/support/CapturedLog.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "tests/support/RunUntil.h"

#include <QDir>
#include <QFile>
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;
using brackwen::testing::runUntil;

namespace {

struct ActionsFixture : ::testing::Test {
    FakeHistoryLibrary library;
    FakeDesktop desktop;
    QList<AppAction> performed;
    // The actions refer to the two fakes and write to `performed` through the callback, so they
    // are declared last: built after the others and destroyed before them.
    HistoryActions actions{library, desktop, [this](const AppAction& action) { performed.append(action); }};

    static QString toastTitle()
    {
        const auto toast = kestrin::Toast::current();
        // Empty when no toast is up, so a comparison with an expected title fails cleanly instead
        // of following a null pointer.
        const auto* title = toast ? toast->panel().findChild<QLabel*>(QStringLiteral("toastTitle")) : nullptr;
        return title ? title->text() : QString();
    }
    // No toast came after `before` (which may have run out meanwhile).
    static bool noNewToast(const std::shared_ptr<const kestrin::Toast>& before)
    {
        const auto now = kestrin::Toast::current();
        return !now || now == before;
    }
};

} // namespace

TEST_F(ActionsFixture, RemovingStopsAtTheFirstFailureAndTheRestStay)
{
    const CaptureItem a = historyItem(QStringLiteral("2026-12-10T10:00:00Z"));
    const CaptureItem b = historyItem(QStringLiteral("2026-12-10T09:00:00Z"));
    const CaptureItem c = historyItem(QStringLiteral("2026-12-10T08:00:00Z"));
    // Only the second of three fails, which separates the one removed before it from the one that
    // must not be tried after it.
    library.failingRemovals = {b.id()};
    CapturedLog log;
    awaitTask(actions.remove({a, b, c}));
    // The fake lists attempts, not successes: b is in the list although its removal failed.
    EXPECT_EQ(library.removed, (QList<QUuid>{a.id(), b.id()})) << "c is not tried";
    EXPECT_EQ(toastTitle(), QStringLiteral("Could not move the screenshot to the Trash"));
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("[app] History remove failed:")));
    // An empty list must not reach the library, so the count stays at the two attempts from
    // before.
    awaitTask(actions.remove({}));
    EXPECT_EQ(library.removed.size(), 2);
}

TEST_F(ActionsFixture, ARecordingNothingPlaysSaysSoAndOffersTheVideoEditor)
{
    // Looks the box up by object name among the visible top-level windows, since open() does not
    // hand it out.
    const auto notice = [] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (auto* box = qobject_cast<QMessageBox*>(window); box && box->isVisible()
                && box->objectName() == QStringLiteral("historyPlayFailed"))
                return box;
        }
        // The cast gives both returns of the lambda the same type, which a bare nullptr would not.
        return static_cast<QMessageBox*>(nullptr);
    };
    const CaptureItem movie = historyItem(QStringLiteral("2026-12-10T10:00:00Z"), QStringLiteral("recording"));

    actions.open(movie);
    ASSERT_TRUE(runUntil([&] { return desktop.opened.size() == 1; }));
    // One more turn of the event loop, so that a notice already on its way would be up before its
    // absence is checked.
    QCoreApplication::processEvents();
    EXPECT_FALSE(notice()) << "a player took it: nothing to say";

    // From here on the fake desktop refuses to open files, so the same call now takes the failing
    // path.
    desktop.openFailure = kestrin::PlatformError{QStringLiteral("xdg-open"), 3, std::nullopt};
    CapturedLog log;
    actions.open(movie);
    ASSERT_TRUE(runUntil([&] { return notice() != nullptr; })) << "a failed play is told, not only a selected tile";
    QMessageBox* box = notice();
    EXPECT_EQ(box->text(), QStringLiteral("Could not play the recording"));
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("[app] History play failed: xdg-open")));
    // The failure alone must not start the editor; that waits for the button below.
    EXPECT_TRUE(performed.isEmpty());
    QAbstractButton* edit = nullptr;
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == QStringLiteral("Edit Video"))
            edit = button;
    }
    ASSERT_TRUE(edit);
    edit->click();
    EXPECT_EQ(performed, QList<AppAction>{AppAction::editor(EditorCommand::open(movie))});
    // The click also has to close the notice, which may take some turns of the event loop.
    EXPECT_TRUE(runUntil([&] { return notice() == nullptr; }));
}

TEST_F(ActionsFixture, ShowInFolderRevealsASavedFileThatIsThereElseSavesANewCopy)
{
    const QString home = qEnvironmentVariable("HOME");
    // An empty file is enough: the test needs it to exist at the saved path, not to hold a
    // picture.
    QFile file(home + QStringLiteral("/shot.png"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    CaptureItem there = historyItem(QStringLiteral("2026-12-10T10:00:00Z"));
    there.record.savedFile = file.fileName();
    CaptureItem gone = historyItem(QStringLiteral("2026-12-10T09:00:00Z"));
    // This path is never created, so the record names a file that is not there.
    gone.record.savedFile = home + QStringLiteral("/deleted.png");

    awaitTask(actions.showInFolder(there));
    EXPECT_EQ(desktop.revealed, QList<QUrl>{QUrl::fromLocalFile(file.fileName())});
    // Revealing the existing file must not save another copy.
    EXPECT_TRUE(library.saved.isEmpty());

    awaitTask(actions.showInFolder(gone));
    EXPECT_EQ(library.saved, QList<QUuid>{gone.id()});
    // The list still holds the first reveal, so only its last entry belongs to this call; it is
    // the new copy, not the path in the record.
    EXPECT_EQ(desktop.revealed.last(), QUrl::fromLocalFile(library.savedPath));
}

TEST_F(ActionsFixture, TheGifExportSuggestsTheSaveNameAsGifAndSaysNothingWhenCancelled)
{
    const CaptureItem movie = historyItem(QStringLiteral("2026-12-10T10:00:00Z"), QStringLiteral("recording"));
    // A toast of an earlier test may still be up, so the check is for a new one and not for none.
    const auto before = kestrin::Toast::current();
    // No file has been chosen in the fake yet, which stands for a cancelled dialog: the question
    // is asked, but nothing is exported.
    awaitTask(actions.exportGIF(movie));
    ASSERT_EQ(desktop.asked.size(), 1);
    // The date in the name is not that of the item's capture, so the suggestion does not come from
    // the record's time.
    EXPECT_EQ(desktop.asked[0].name, QStringLiteral("Recording 2026-12-13 at 10.15.00.gif"));
    EXPECT_EQ(desktop.asked[0].folder, library.saveFolder());
    EXPECT_EQ(desktop.asked[0].types, QStringList{QStringLiteral("image/gif")});
    EXPECT_TRUE(library.gifs.isEmpty());
    EXPECT_TRUE(noNewToast(before));

    // With a choice set, the same call goes through to the export and reports it.
    desktop.chosen = QUrl::fromLocalFile(QStringLiteral("/tmp/out.gif"));
    awaitTask(actions.exportGIF(movie));
    EXPECT_EQ(library.gifs, QList<QUrl>{*desktop.chosen});
    EXPECT_EQ(toastTitle(), QStringLiteral("GIF saved"));
}

TEST_F(ActionsFixture, AFailedCopyIsLoggedAndBeepsWithoutAToast)
{
    library.copyFailure = CaptureError::encodingFailed();
    // Set up before the copy, so that the line logged on failure is caught.
    CapturedLog log;
    const auto before = kestrin::Toast::current();
    awaitTask(actions.copy(historyItem(QStringLiteral("2026-12-10T10:00:00Z"))));
    EXPECT_TRUE(log.lines().join(u'\n').contains(QStringLiteral("[app] History copy failed:")));
    EXPECT_TRUE(noNewToast(before));
}

TEST_F(ActionsFixture, OpeningPlaysARecordingAndSendsAPictureToTheEditor)
{
    const CaptureItem shot = historyItem(QStringLiteral("2026-12-10T10:00:00Z"));
    const CaptureItem movie = historyItem(QStringLiteral("2026-12-10T09:00:00Z"), QStringLiteral("recording"));
    actions.open(shot);
    // Checked without waiting: the editor action is handed over before open() returns, while
    // playing below needs the event loop.
    EXPECT_EQ(performed, QList<AppAction>{AppAction::editor(EditorCommand::open(shot))});
    actions.open(movie);
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return !desktop.opened.isEmpty(); }));
    // Still the one action of the picture; the recording went to the desktop alone.
    EXPECT_EQ(performed.size(), 1);
}

TEST_F(ActionsFixture, TheMenuFollowsTheKindAndRemoveTakesTheSelectionOnlyWhenTheTileIsInIt)
{
    CaptureItem shot = historyItem(QStringLiteral("2026-12-10T10:00:00Z"));
    const CaptureItem movie = historyItem(QStringLiteral("2026-12-10T09:00:00Z"), QStringLiteral("recording"));
    const CaptureItem other = historyItem(QStringLiteral("2026-12-10T08:00:00Z"));
    EXPECT_EQ(HistoryMenu::titles(movie),
              (QStringList{QStringLiteral("Edit Video"), QStringLiteral("Play"), QStringLiteral("Copy"),
                           QStringLiteral("Show Thumbnail"), QStringLiteral("Export as GIF…"), QString(),
                           QStringLiteral("Save"), QStringLiteral("Save As…"), QString(),
                           QStringLiteral("Remove from History")}));
    // With a saved file in the record the menu offers "Show in Folder" where the unsaved recording
    // above has "Save".
    shot.record.savedFile = QStringLiteral("/home/user/shot.png");
    EXPECT_EQ(HistoryMenu::titles(shot),
              (QStringList{QStringLiteral("Annotate"), QStringLiteral("Copy"), QStringLiteral("Pin"),
                           QStringLiteral("Show Thumbnail"), QStringLiteral("Recognize Text"), QString(),
                           QStringLiteral("Show in Folder"), QStringLiteral("Save As…"), QString(),
                           QStringLiteral("Remove from History")}));

    // An empty Decode throws when called, so this test relies on no preview being decoded.
    HistoryModel model(library, std::make_unique<HistoryPreviews>(HistoryPreviews::Decode(), 100));
    model.reload();
    // The fake answers a reload only when told to, and the items reach the model through the event
    // loop, hence the wait.
    library.answerLast({shot, movie, other});
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return model.items().size() == 3; }));
    model.setSelection({shot.id(), movie.id()});
    // Set after the selection, so that the recording is hidden while still selected. Removing from
    // a selected tile takes both items; `other` is outside the selection and goes alone.
    model.setFilter(HistoryFilter::screenshots);
    EXPECT_EQ(HistoryMenu::removal(other, model), QList<CaptureItem>{other});
    EXPECT_EQ(HistoryMenu::removal(shot, model), (QList<CaptureItem>{shot, movie})) << "hidden selected items too";
}

// The keys of the desktop in each window the router opens, pressed through the window system
// path: Ctrl+W closes any of them, Escape the settings and the history, and the keys the tray
// menu shows reach the application from every one.

#include "KestrinKit/KestrinChangelog/WhatsNew.h"
#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsShell.h"
#include "KestrinKit/KestrinSettingsUI/SettingsSidebar.h"
#include "Quillmere/ActionRouter.h"
#include "Quillmere/tests/ShellFakes.h"
#include "Tarnwick/Editor/Window/EditorCoordinator.h"
#include "Tarnwick/Editor/Window/EditorWindow.h"
#include "Tarnwick/History/HistoryWindow.h"
#include "Tarnwick/History/HistoryModel.h"
#include "Tarnwick/History/HistoryView.h"
#include "Tarnwick/History/HistoryWindowController.h"
#include "Tarnwick/Onboarding/OnboardingWindowController.h"
#include "Tarnwick/SettingsUI/SettingsView.h"
#include "Tarnwick/SettingsUI/SettingsWindowController.h"
#include "Tarnwick/VideoEditor/VideoEditorCoordinator.h"
#include "Tarnwick/VideoEditor/VideoEditorWindow.h"
#include "Tarnwick/VideoEditor/VideoEditorWindowController.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/RunUntil.h"

#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

BRACKWEN_TAKES_THE_FOCUS("WindowKeysFixture.*");

using namespace quillmere;
using namespace quillmere::testing;

namespace {

using brackwen::testing::runUntil;

// What Escape does in the window: a document or a dialog keeps its own meaning of it.
enum class OnEscape { closes, stays, itsOwn };

// One row of the table the tests walk through: open gives the window, or null when there is none,
// and escape says what the Escape test expects of it.
struct OpenedWindow {
    const char* name;
    std::function<QWidget*(ActionRouter&, const QString& folder)> open;
    OnEscape escape;
};

// A recording whose file the test never creates: the keys need the video editor's window, not a
// video that plays.
CaptureItem recordingToEdit()
{
    CaptureItem item;
    item.record.id = QUuid::createUuid();
    item.record.mode = CaptureRecord::recordingMode;
    item.historyURL = QUrl::fromLocalFile(QStringLiteral("/nowhere/recording.mov"));
    return item;
}

// Unlike the other openers this one has to wait, since the editor's window is not there as soon as
// the action returns. Null means the picture could not be saved or no window came within ten
// seconds.
QWidget* openedPictureEditor(ActionRouter& router, const QString& folder)
{
    const QString path = folder + QStringLiteral("/picture.png");
    QImage picture(120, 80, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::darkCyan);
    if (!picture.save(path))
        return nullptr;
    router.perform(AppAction::editor(EditorCommand::openFile(QUrl::fromLocalFile(path))));
    if (!runUntil([&] { return !router.editor().windows().isEmpty(); }, 10000))
        return nullptr;
    return router.editor().windows().first();
}

// The openers go through the router's actions, as the application does, and only then ask it for
// the window. Whether that window is really active is left to the fixture's open().
std::vector<OpenedWindow> everyWindowOfOurs()
{
    return {
        {"settings", [](ActionRouter& r, const QString&) -> QWidget* {
             r.perform(AppAction::openSettings());
             return r.settings().window();
         }, OnEscape::closes},
        {"history", [](ActionRouter& r, const QString&) -> QWidget* {
             r.perform(AppAction::openHistory());
             return r.history().window();
         }, OnEscape::closes},
        {"video editor", [](ActionRouter& r, const QString&) -> QWidget* {
             r.perform(AppAction::editor(EditorCommand::open(recordingToEdit())));
             return r.videoEditor().windows().empty() ? nullptr : r.videoEditor().windows()[0]->window();
         }, OnEscape::stays},
        {"editor", &openedPictureEditor, OnEscape::itsOwn},
        {"what's new", [](ActionRouter& r, const QString&) -> QWidget* {
             r.perform(AppAction::showWhatsNew());
             return r.whatsNew().window();
         }, OnEscape::itsOwn},
        {"tour", [](ActionRouter& r, const QString&) -> QWidget* {
             r.perform(AppAction::showOnboarding());
             return r.onboarding().window();
         }, OnEscape::stays},
    };
}

// The order of the members matters: the router is built from services and its callback writes to
// terminations, so both must be made before it and destroyed after it.
struct WindowKeysFixture : ::testing::Test {
    FakeServices services;
    int terminations = 0;
    // Quitting only counts here, so Ctrl+Q can be pressed again and again without ending the test
    // process.
    ActionRouter router{services.dependencies(), [this] { ++terminations; }};
    QTemporaryDir folder;

    // The window on screen with the keyboard's focus, as the user leaves it after opening it.
    QPointer<QWidget> open(const OpenedWindow& kind)
    {
        // Held in a QPointer because closing may delete the window; the tests can then still ask
        // about it afterwards.
        QPointer<QWidget> window = kind.open(router, folder.path());
        if (!window)
            return nullptr;
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return nullptr;
        return window;
    }

    static void press(QWidget* window, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // The key goes to the QWindow and not to a widget, so Qt itself looks for a matching
        // shortcut and then for the focus widget. The window must have been shown, since
        // windowHandle() is null before that.
        QTest::keyClick(window->windowHandle(), key, modifiers);
    }

    // Deleted and merely hidden both count as closed, as some windows may be kept for the next
    // opening.
    static bool closed(const QPointer<QWidget>& window)
    {
        return runUntil([&] { return !window || !window->isVisible(); }, 5000);
    }
};

} // namespace

TEST_F(WindowKeysFixture, CtrlWClosesEveryWindowOfOurs)
{
    for (const OpenedWindow& kind : everyWindowOfOurs()) {
        SCOPED_TRACE(kind.name);
        const QPointer<QWidget> window = open(kind);
        ASSERT_TRUE(window) << "not shown and active";
        press(window, Qt::Key_W, Qt::ControlModifier);
        EXPECT_TRUE(closed(window));
        // Only matters when the key failed: a window left open would otherwise still be there in
        // the next round.
        if (window)
            window->close();
    }
}

TEST_F(WindowKeysFixture, EscapeClosesTheSettingsAndTheHistoryButNoDocument)
{
    for (const OpenedWindow& kind : everyWindowOfOurs()) {
        // These windows give Escape a meaning of their own, so neither closing nor staying is
        // demanded of them.
        if (kind.escape == OnEscape::itsOwn)
            continue;
        SCOPED_TRACE(kind.name);
        const QPointer<QWidget> window = open(kind);
        ASSERT_TRUE(window) << "not shown and active";
        press(window, Qt::Key_Escape);
        if (kind.escape == OnEscape::closes) {
            EXPECT_TRUE(closed(window));
        } else {
            // Staying open cannot be waited for, so what is already posted gets its turn before
            // the window is looked at.
            EXPECT_TRUE(brackwen::testing::runPosted());
            EXPECT_TRUE(window && window->isVisible());
        }
        if (window)
            window->close();
    }
}

// A search in progress is what Escape ends first; the next Escape closes the window.
TEST_F(WindowKeysFixture, EscapeInASearchFieldEndsTheSearchBeforeItClosesTheWindow)
{
    // The field's text and the query behind it are read separately: an emptied field over an
    // unchanged query would still leave the list filtered.
    struct Searched {
        const char* name;
        std::function<QWidget*(ActionRouter&)> open;
        std::function<QLineEdit*(ActionRouter&)> field;
        std::function<QString(ActionRouter&)> query;
    };
    const std::vector<Searched> windows{
        {"settings",
         [](ActionRouter& r) -> QWidget* {
             r.perform(AppAction::openSettings());
             return r.settings().window();
         },
         [](ActionRouter& r) { return r.settings().view()->shell()->sidebar()->searchField(); },
         [](ActionRouter& r) { return r.settings().navigation().query(); }},
        {"history",
         [](ActionRouter& r) -> QWidget* {
             r.perform(AppAction::openHistory());
             return r.history().window();
         },
         [](ActionRouter& r) { return &r.history().view()->searchField(); },
         [](ActionRouter& r) { return r.history().model().query(); }},
    };
    for (const Searched& kind : windows) {
        SCOPED_TRACE(kind.name);
        // Wrapped as an OpenedWindow to reuse the fixture's open() with its wait for activation.
        // The escape value only fills the struct, as open() does not read it.
        const QPointer<QWidget> window = open({kind.name, [&](ActionRouter& r, const QString&) { return kind.open(r); },
                                               OnEscape::closes});
        ASSERT_TRUE(window) << "not shown and active";
        QLineEdit* field = kind.field(router);
        field->setFocus();
        ASSERT_TRUE(runUntil([&] { return field->hasFocus(); }));
        // The letters are sent to the window and land in whatever has the focus, which is why the
        // focus was waited for first.
        for (const char c : {'m', 'i', 'c'})
            QTest::keyClick(window->windowHandle(), c);
        ASSERT_EQ(field->text(), QStringLiteral("mic"));
        ASSERT_EQ(kind.query(router), QStringLiteral("mic"));

        press(window, Qt::Key_Escape);
        EXPECT_TRUE(brackwen::testing::runPosted());
        EXPECT_TRUE(window && window->isVisible()) << "the first Escape only ends the search";
        EXPECT_EQ(field->text(), QString());
        EXPECT_EQ(kind.query(router), QString());
        // The focus must stay in the field, so the second Escape starts from the same place as the
        // first and differs only in the search being empty.
        EXPECT_TRUE(field->hasFocus());

        press(window, Qt::Key_Escape);
        EXPECT_TRUE(closed(window));
        if (window)
            window->close();
    }
}

TEST_F(WindowKeysFixture, TheTrayMenusKeysWorkInEveryWindow)
{
    for (const OpenedWindow& kind : everyWindowOfOurs()) {
        SCOPED_TRACE(kind.name);
        // Every round leaves the settings open through Ctrl+comma. They are closed here, or the
        // next round would find them visible whether or not its own key worked. Before the first
        // opening there is no window yet.
        if (QMainWindow* settings = router.settings().window())
            settings->close();
        const QPointer<QWidget> window = open(kind);
        ASSERT_TRUE(window) << "not shown and active";
        press(window, Qt::Key_Comma, Qt::ControlModifier);
        // The window is asked for anew on each try, since it may not exist until the key has been
        // handled.
        EXPECT_TRUE(runUntil([&] { return router.settings().window() && router.settings().window()->isVisible(); }, 5000));

        // Compared with the count before the key, as it grows from round to round: exactly one
        // more means the key was neither lost nor handled twice.
        const int before = terminations;
        // The settings may have taken the focus when they came up, so the window is made active
        // again before Ctrl+Q. In the round of the settings themselves this part is skipped, and
        // they get their turn after the loop.
        if (window && window.data() != router.settings().window()) {
            window->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(window));
            press(window, Qt::Key_Q, Qt::ControlModifier);
            EXPECT_EQ(terminations, before + 1);
        }
        if (window)
            window->close();
    }
    // Still open from the last round's Ctrl+comma, since the loop only closes the window it opened
    // itself.
    if (QMainWindow* settings = router.settings().window()) {
        settings->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(settings));
        const int before = terminations;
        press(settings, Qt::Key_Q, Qt::ControlModifier);
        EXPECT_EQ(terminations, before + 1);
        settings->close();
    }
}

/*
 * Drives whole editor windows through their commands, keys and mouse events and looks at what a
 * user would notice: zoom, bars, files, clipboard and toolbar. Windows come from the fixture's
 * open, and marks from addMark, which changes the session as an edit would. Saves and exports
 * finish later, so those tests wait for commandEnded or a state before reading results. Where a
 * check follows a command with no wait, it also pins down that the effect is immediate. Rendered
 * output is judged by the colour of single pixels, such as a mark's red at (20, 40).
 */
#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/PixelTextEditor.h"
#include "Tarnwick/Editor/Canvas/TypingField.h"
#include "Tarnwick/Editor/Styles/Bars/BottomBar.h"
#include "Tarnwick/Editor/Styles/Bars/EditorToolbarController.h"
#include "Tarnwick/Editor/Window/WindowFitting.h"
#include "Tarnwick/Editor/Window/tests/WindowTestSupport.h"
#include "Tarnwick/EditorModel/Model/ShotProject.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTest>
#include <QToolBar>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

using Window = EditorTest;

TEST_F(Window, TheTitleIsTheCapturedWindowsTitle)
{
    EditorWindow* window = open(storedPicture());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Documents"));
    // The width has two lower bounds, the fixed one and what the bottom bar needs, so it is tested
    // as a minimum of both; the height has only the constant and must equal it.
    EXPECT_GE(window->minimumWidth(), WindowFitting::minimumWidth);
    EXPECT_GE(window->minimumWidth(), window->bottomBar().minimumSizeHint().width());
    EXPECT_EQ(window->minimumHeight(), WindowFitting::minimumHeight);
}

TEST_F(Window, ASmallPictureOpensAtActualSizeAndALargeOneFitsTheScreen)
{
    EditorWindow* small = open(storedPicture(300, 200));
    ASSERT_TRUE(small);
    EXPECT_DOUBLE_EQ(small->session().magnification(), 1);
    const QRect visible = QGuiApplication::primaryScreen()->availableGeometry();
    EditorWindow* large = open(storedPicture(visible.width() * 2, visible.height() * 2));
    ASSERT_TRUE(large);
    // At twice the screen in both directions, half size would fill the screen exactly; the inset
    // and the room for the bars push the magnification below that.
    EXPECT_LT(large->session().magnification(), 0.5);
    EXPECT_LE(large->width(), visible.width());
    EXPECT_LE(large->height(), visible.height());
}

TEST_F(Window, ZoomCommandsFollowTheMenuAndTheBottomBar)
{
    EditorWindow* window = open(storedPicture(300, 200));
    ASSERT_TRUE(window);
    // One step up from 7 would be 7 × 1.25 = 8.75, so reaching 8 shows that the command stops at
    // the upper limit.
    window->canvas().setMagnification(7);
    window->perform(WindowCommand::zoomIn);
    EXPECT_DOUBLE_EQ(window->session().magnification(), 8);
    window->perform(WindowCommand::actualSize);
    EXPECT_DOUBLE_EQ(window->session().magnification(), 1);
    // From exactly 100 % the toggle fits the picture. The fit is above 1 here, so the second
    // toggle starts away from 100 % and has to come back.
    window->toggleZoom();
    EXPECT_DOUBLE_EQ(window->session().magnification(), window->fittingMagnification());
    EXPECT_GT(window->session().magnification(), 1) << "a small picture fits above 100 %";
    window->toggleZoom();
    EXPECT_DOUBLE_EQ(window->session().magnification(), 1);
}

// Entering crop at 300 % shows the whole canvas, never above 100 %.
TEST_F(Window, EnteringCropShowsTheWholeCanvas)
{
    EditorWindow* window = open(storedPicture(300, 200));
    ASSERT_TRUE(window);
    window->canvas().setMagnification(3);
    window->session().setTool(EditorTool::crop);
    // The zoom follows the change of tool through the event loop, so it is waited for; the bars
    // are looked at once it has come.
    ASSERT_TRUE(runUntil([&] { return window->session().magnification() <= 1; }));
    ASSERT_TRUE(window->cropBar());
    EXPECT_TRUE(window->cropBar()->isVisible());
    EXPECT_FALSE(window->bottomBar().isVisible()) << "the crop bar takes the bottom bar's place";
    // Leaving crop has to undo the swap: the bottom bar returns and the crop bar hides.
    window->session().setTool(EditorTool::arrow);
    ASSERT_TRUE(runUntil([&] { return window->bottomBar().isVisible(); }));
    EXPECT_FALSE(window->cropBar()->isVisible());
}

TEST_F(Window, EscapeClosesOnlyWhenTheSettingSaysSo)
{
    changeSettings([](ScreenshotSettings& s) { s.escapeClosesEditor = false; });
    const CaptureItem item = storedPicture();
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    addMark(*window);
    window->session().escapeWithNothingToCancel();
    EXPECT_TRUE(window->isVisible());
    // Changed while the window is open: the same window obeys the new value at the next Escape,
    // without being opened again.
    changeSettings([](ScreenshotSettings& s) { s.escapeClosesEditor = true; });
    window->session().escapeWithNothingToCancel();
    EXPECT_TRUE(coordinator.windows().isEmpty());
    EXPECT_EQ(storedMarks(item), 1) << "closing wrote the edit data";
}

TEST_F(Window, SaveWritesTheEditDataFirstThenOneFileThatLaterSavesOverwrite)
{
    const CaptureItem item = storedPicture();
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    addMark(*window);
    QSignalSpy ended(window, &EditorWindow::commandEnded);
    window->save();
    EXPECT_TRUE(window->isSaving());
    // No events have run since save was called, so the marks were stored within the call, while
    // the picture is still to come.
    EXPECT_EQ(storedMarks(item), 1) << "the edit data are written before the picture";
    window->save();  // ignored while the first runs
    ASSERT_TRUE(runUntil([&] { return !window->isSaving(); }));
    // A second save would still be writing on the thread pool.
    ASSERT_TRUE(runUntilIdle());
    // The ignored call ends nothing of its own; a second signal here would mean that two saves had
    // run.
    EXPECT_EQ(ended.size(), 1);
    QStringList saved = visibleFiles(saveFolderPath());
    ASSERT_EQ(saved.size(), 1);
    // The session's item now knows its file, so the next save has a name to write to again instead
    // of making a second file.
    ASSERT_TRUE(window->session().item()->record.savedFile);

    addMark(*window, Rect{100, 100, 50, 50});
    window->save();
    ASSERT_TRUE(runUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(visibleFiles(saveFolderPath()), saved) << "the same file, overwritten";
}

// The save panel once it is up; none when it did not come.
QFileDialog* savePanel()
{
    QFileDialog* found = nullptr;
    runUntil([&] {
        // Hidden dialogs are passed over, so a panel dismissed earlier in the same test is not
        // taken for the new one. The pointer found is borrowed, not owned.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<QFileDialog*>(widget); dialog && dialog->isVisible())
                found = dialog;
        }
        return found != nullptr;
    });
    return found;
}

QString typedName(const QFileDialog& panel)
{
    // This is the object name of the name field in Qt's own dialog. Without that field the answer
    // is an empty string, which fails the caller's comparison instead of crashing.
    const auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    return field ? field->text() : QString();
}

// Plays the user: the panel's Save button with this name in this folder.
void saveIn(QFileDialog& panel, const QString& folder, const QString& name)
{
    panel.setDirectory(folder);
    auto* field = panel.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    // A failed ASSERT leaves only this helper; the calling test goes on and then fails at its wait
    // for commandEnded.
    ASSERT_NE(field, nullptr) << "Qt's own file dialog";
    field->setText(name);
    // QFileDialog makes accept protected while QDialog has it public; the call is virtual, so the
    // file dialog's own version still runs.
    static_cast<QDialog&>(panel).accept();
}

// For commands that ask for a file name: provides a second folder, apart from the save folder, so
// a test can tell where a file went.
class FileCommands : public Window {
protected:
    void SetUp() override
    {
        // A native panel is no Qt widget tree, so savePanel and saveIn could neither find it nor
        // fill it in. The attribute belongs to the application, not to one window.
        QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        ASSERT_TRUE(elsewhere.isValid());
    }

    QTemporaryDir elsewhere;
};

TEST_F(FileCommands, SaveAsWritesTheEditedPictureWhereThePanelSaysAndACancelWritesNothing)
{
    const CaptureItem item = storedPicture(300, 200);
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    addMark(*window);
    QSignalSpy ended(window, &EditorWindow::commandEnded);

    window->perform(WindowCommand::saveAs);
    QFileDialog* panel = savePanel();
    ASSERT_NE(panel, nullptr) << "no save panel";
    // Canonical paths resolve symbolic links, which temporary folders may have in them, so the
    // same folder compares equal however it was reached.
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(saveFolderPath()).canonicalPath());
    EXPECT_EQ(typedName(*panel), library.suggestedFileName(item));
    saveIn(*panel, elsewhere.path(), QStringLiteral("Edited.png"));
    ASSERT_TRUE(runUntil([&] { return ended.size() == 1; }));
    const QImage saved(elsewhere.filePath(QStringLiteral("Edited.png")));
    ASSERT_EQ(saved.size(), QSize(300, 200));
    EXPECT_EQ(saved.pixelColor(20, 40).red(), 255) << "the mark is in the saved picture";
    EXPECT_TRUE(visibleFiles(saveFolderPath()).isEmpty()) << "nothing in the save folder";

    window->perform(WindowCommand::saveAs);
    panel = savePanel();
    ASSERT_NE(panel, nullptr);
    // A cancel ends the command too, with its own commandEnded, so the second signal marks the
    // moment when the folder can be checked for a new file.
    panel->reject();
    ASSERT_TRUE(runUntil([&] { return ended.size() == 2; }));
    EXPECT_EQ(QDir(elsewhere.path()).entryList(QDir::Files), QStringList{QStringLiteral("Edited.png")});
}

TEST_F(FileCommands, SaveAsIntoAFolderThatWentSaysSoAndWritesNothing)
{
    EditorWindow* window = open(storedPicture());
    ASSERT_TRUE(window);
    QSignalSpy ended(window, &EditorWindow::commandEnded);
    const QString gone = elsewhere.filePath(QStringLiteral("Gone"));
    ASSERT_TRUE(QDir().mkpath(gone));

    window->perform(WindowCommand::saveAs);
    QFileDialog* panel = savePanel();
    ASSERT_NE(panel, nullptr);
    panel->setDirectory(gone);
    // The folder has to exist while the panel is pointed at it and be gone before Save is pressed;
    // in this order the failure falls to the writing, not to the choice of folder.
    ASSERT_TRUE(QDir(gone).removeRecursively());
    saveIn(*panel, gone, QStringLiteral("Edited.png"));
    ASSERT_TRUE(runUntil([&] { return ended.size() == 1; }));
    // The missing folder is not made anew to rescue the save, and the failure appears in the log
    // exactly once.
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_EQ(log.lines().filter(QStringLiteral("Save As failed")).size(), 1) << log.lines().join(u'\n').toStdString();
}

TEST_F(FileCommands, ExportProjectWritesAProjectThatReadsBackWithThePictureAndTheMarks)
{
    // A picture of twice the pixels of its points, kept so.
    changeSettings([](ScreenshotSettings& settings) { settings.scaleRetinaTo1x = false; });
    const CaptureItem item = storedPicture(300, 200, 2);
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    addMark(*window);
    addMark(*window, Rect{100, 80, 40, 30});
    QSignalSpy ended(window, &EditorWindow::commandEnded);

    window->perform(WindowCommand::exportProject);
    QFileDialog* panel = savePanel();
    ASSERT_NE(panel, nullptr) << "no save panel";
    EXPECT_EQ(QDir(panel->directory()).canonicalPath(), QDir(saveFolderPath()).canonicalPath());
    // The panel proposes the picture's suggested name turned into a project name, so both kinds of
    // file start from the same base.
    EXPECT_EQ(typedName(*panel), EditorWindow::projectFileName(library.suggestedFileName(item)));
    EXPECT_TRUE(typedName(*panel).endsWith(QStringLiteral(".shot"))) << typedName(*panel).toStdString();
    saveIn(*panel, elsewhere.path(), QStringLiteral("Project.shot"));
    ASSERT_TRUE(runUntil([&] { return ended.size() == 1; }));

    QFile file(elsewhere.filePath(QStringLiteral("Project.shot")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << "no project written";
    // Read back with the project's own parser, so the test covers the whole round trip and not
    // just the presence of a file.
    const auto project = ShotProject::fromData(file.readAll());
    ASSERT_TRUE(project);
    EXPECT_EQ(project.value().scale, 2);
    EXPECT_EQ(project.value().document.annotations.size(), 2);
    // Equality of the lists covers the place and style of each mark, which the count above would
    // miss.
    EXPECT_EQ(project.value().document.annotations, window->session().document().annotations);
    const QImage picture = QImage::fromData(project.value().image, "PNG");
    ASSERT_EQ(picture.size(), QSize(300, 200));
    EXPECT_LT(picture.pixelColor(40, 80).red(), 255) << "the picture without the marks: they stay editable";
}

TEST_F(Window, CopyAndCloseCopiesThePictureAndCloses)
{
    EditorWindow* window = open(storedPicture(300, 200));
    ASSERT_TRUE(window);
    addMark(*window);
    window->perform(WindowCommand::copyAndClose);
    ASSERT_TRUE(runUntil([&] { return coordinator.windows().isEmpty(); }));
    // The picture may still be pending or already have been handed over. The two counts add up to
    // one either way, which also rules out a second copy.
    ASSERT_EQ(pasteboard.pendingBytes().size() + pasteboard.images.size(), 1u);
    const QByteArray png = pasteboard.images.empty() ? pasteboard.pendingBytes().front() : pasteboard.images.front();
    const QImage copied = QImage::fromData(png, "PNG");
    EXPECT_EQ(copied.size(), QSize(300, 200));
    EXPECT_EQ(copied.pixelColor(20, 40).red(), 255) << "the mark is in the copy";
}

TEST_F(Window, PinClosesFirstThenAsksForThePin)
{
    const CaptureItem item = storedPicture();
    std::vector<AppAction> asked;
    // The checks sit inside the callback because order is the point: when the pin is asked for,
    // the window must already be gone and its marks stored.
    coordinator.performAction = [&](const AppAction& action) {
        asked.push_back(action);
        EXPECT_TRUE(coordinator.windows().isEmpty());
        EXPECT_EQ(storedMarks(item), 1) << "the pin shows the marks";
    };
    EditorWindow* window = open(item);
    ASSERT_TRUE(window);
    addMark(*window);
    window->perform(WindowCommand::pin);
    // No wait before this: closing, storing and asking all happen within perform.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked.front(), AppAction::pin(PinCommand::pin(item)));
}

TEST_F(Window, DraggingTwiceWithoutAnEditHandsTheSameFile)
{
    EditorWindow* window = open(storedPicture());
    ASSERT_TRUE(window);
    const std::optional<QString> first = window->dragFile();
    ASSERT_TRUE(first);
    EXPECT_TRUE(QFileInfo::exists(*first));
    const QDateTime written = QFileInfo(*first).lastModified();
    EXPECT_EQ(window->dragFile(), first);
    // The same path alone could hide a rewrite; an unchanged time of modification shows that the
    // file was left as it was.
    EXPECT_EQ(QFileInfo(*first).lastModified(), written);
    addMark(*window);
    const std::optional<QString> edited = window->dragFile();
    ASSERT_TRUE(edited);
    EXPECT_EQ(QImage(*edited).pixelColor(20, 40).red(), 255) << "the new file shows the edit";
}

// The eyedropper's loupe shows only where a click would pick a colour, and goes with the tool.
TEST_F(Window, TheLoupeShowsOnlyOverThePictureWithTheEyedropper)
{
    struct Case {
        const char* name;
        // Where the pointer rests, in viewport points.
        std::function<QPointF(CanvasView&)> pointer;
        // What happens once the pointer rests there, such as a key press or leaving the mode.
        std::function<void(EditorWindow&)> then;
        bool shown;
    };
    // Gives a function rather than a point, because the viewport position of a pixel is known only
    // when the canvas of that case has been laid out.
    const auto at = [](Point pixel) { return [pixel](CanvasView& canvas) { return canvas.viewportPoint(pixel); }; };
    const auto nothing = [](EditorWindow&) {};
    const std::vector<Case> cases{
        {"on the picture", at({150, 100}), nothing, true},
        {"in the margin", [](CanvasView&) { return QPointF(3, 3); }, nothing, false},
        {"over the paper", at({-60, 100}), nothing, false},
        {"after m", at({150, 100}),
         [](EditorWindow& window) {
             // M switches to the select tool, so the loupe has to go although the pointer has not
             // moved.
             QTest::keyClick(&window.canvas(), Qt::Key_M);
             EXPECT_EQ(window.session().pictureTool(), PictureTool::select);
         },
         false},
        {"after leaving picture mode", at({150, 100}),
         [](EditorWindow& window) { window.session().finishPicture(); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorWindow* window = open(storedPicture(300, 200));
        ASSERT_TRUE(window);
        // A mark left of the picture lays paper there.
        addMark(*window, {-150, 20, 60, 40});
        window->session().enterPicture();
        window->session().setPictureTool(PictureTool::eyedropper);
        // Lets posted updates run first, so the layout read below already includes the mark and
        // the new mode.
        ASSERT_TRUE(brackwen::testing::runPosted());
        CanvasView& canvas = window->canvas();
        ASSERT_TRUE(canvas.laidOut());
        // The mark begins at x = -150, so the canvas must reach past -100. Only then is (-60, 100)
        // on the paper: inside the canvas, yet left of the picture, which starts at 0.
        ASSERT_LT(canvas.laidOut()->rect.x, -100) << "the canvas has grown over the mark";
        const QPointF point = c.pointer(canvas);
        QMouseEvent move(QEvent::MouseMove, point, canvas.viewport()->mapToGlobal(point), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        // Sent straight to the viewport, so the test does not depend on where the real pointer is.
        QApplication::sendEvent(canvas.viewport(), &move);
        c.then(*window);
        ASSERT_TRUE(brackwen::testing::runPosted());
        EXPECT_EQ(canvas.loupe().isVisible(), c.shown);
        // The label is asked for its own hidden flag, apart from the loupe's visibility, so the
        // two cannot disagree.
        EXPECT_EQ(!canvas.loupe().label().isHidden(), c.shown);
        if (c.shown) {
            const QColor under = window->session().picture().pixelColor(150, 100);
            // The label shows the colour of the pixel under the pointer, as # and six digits in
            // capitals.
            EXPECT_EQ(canvas.loupe().label().text(), under.name(QColor::HexRgb).toUpper());
        }
        window->close();
        // Carries out deletions put off by the close, so that the next case does not start with
        // the old window still alive.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

// Escape after typing a pixel text keeps the text and lets go of it: its bar goes.
TEST_F(Window, EscapeAfterTypingPixelTextClosesItsBar)
{
    EditorWindow* window = open(storedPicture(300, 200));
    ASSERT_TRUE(window);
    // Picture mode is entered before a picture tool is chosen, the order that the loupe test uses
    // too.
    window->session().enterPicture();
    window->session().setPictureTool(PictureTool::text);
    ASSERT_TRUE(brackwen::testing::runPosted());
    ASSERT_TRUE(window->pictureBar());
    EXPECT_TRUE(window->pictureBar()->isVisible()) << "the text tool shows the text controls";

    CanvasView& canvas = window->canvas();
    // The click is given in picture pixels and converted, so it lands at (60, 60) of the picture
    // wherever the canvas has placed it.
    QTest::mouseClick(canvas.viewport(), Qt::LeftButton, Qt::NoModifier, canvas.viewportPoint({60, 60}).toPoint());
    TypingField& field = canvas.pixelTextEditor().field();
    ASSERT_TRUE(runUntil([&] { return field.isVisible(); }));
    QTest::keyClicks(&field, QStringLiteral("Hi"));
    QTest::keyClick(&field, Qt::Key_Escape);
    ASSERT_TRUE(brackwen::testing::runPosted());
    EXPECT_FALSE(field.isVisible());
    // One edit exactly: Escape ended the typing without dropping the text or adding it twice.
    ASSERT_EQ(window->session().document().pixelEdits.size(), 1);
    const auto* text = std::get_if<PixelText>(&window->session().document().pixelEdits.at(0).kind);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string, QStringLiteral("Hi"));
    EXPECT_FALSE(window->pictureBar()->isVisible());
    window->close();
}

// Above other windows until it gains or loses the focus, or the time runs out.
TEST_F(Window, ABroughtForwardWindowFloatsAWhile)
{
    EditorWindow* window = open(storedPicture());
    ASSERT_TRUE(window);
    // The wait starts once the application has been brought forward: the clock is moved
    // until the window settles.
    const auto settles = [&] {
        return runUntil([&] {
            sleeper.wake();
            return !window->isFloating();
        });
    };
    // An opened window may still be floating from its own arrival. It has to settle first, or the
    // check after bringToFront would pass without that call doing anything.
    ASSERT_TRUE(settles());
    window->bringToFront();
    EXPECT_TRUE(window->isFloating());
    EXPECT_TRUE(settles());
}

// At its narrowest the window's toolbar overflows into a menu of the hidden groups, whose
// marks the window keeps on the session's tool.
TEST_F(Window, AtItsNarrowestTheToolbarOverflowsIntoMenusThatFollowTheTool)
{
    EditorWindow* window = open(storedPicture(300, 200));
    ASSERT_TRUE(window);
    window->resize(window->minimumWidth(), window->height());
    EditorToolbarController& toolbar = window->marksToolbar();
    // The toolbar moves its groups out while it is laid out again, so the magnifier's arrival in
    // the overflow is waited for after the resize.
    ASSERT_TRUE(runUntil([&] { return toolbar.overflowTools().contains(EditorTool::magnifier); }));
    // Qt gives the toolbar's extension button this object name; it is the only handle the test has
    // on it.
    auto* overflow = toolbar.toolbar()->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
    ASSERT_TRUE(overflow && overflow->isVisible());
    QTest::mouseClick(overflow, Qt::LeftButton);
    QMenu* menu = nullptr;
    ASSERT_TRUE(runUntil([&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        return menu && menu->isVisible();
    }));
    // The list is copied while the menu is up; the actions are read after it has closed.
    const QList<QAction*> entries = menu->actions();
    menu->close();
    // Guards the index below, which would be negative with a single entry.
    ASSERT_GE(entries.size(), 2);
    // The menu ends with the tool group and then the colour entry, so both are counted from the
    // end, whatever other groups are hidden before them.
    EXPECT_EQ(entries[entries.size() - 2]->text(), QStringLiteral("Hide, Spotlight, Magnifier"));
    EXPECT_NE(entries[entries.size() - 2]->menu(), nullptr);
    EXPECT_EQ(entries.last()->text(), QStringLiteral("Color and Thickness"));

    const EditorTool first = window->session().tool();
    // If the window started on the spotlight, the switch below would change nothing and the checks
    // would prove nothing.
    ASSERT_NE(first, EditorTool::spotlight);
    EXPECT_TRUE(toolbar.overflowEntry(first)->isChecked());
    window->session().setTool(EditorTool::spotlight);
    // The check marks follow the tool through a posted update, so that has to run before they are
    // read; the old entry must lose its mark as the new one gains it.
    ASSERT_TRUE(brackwen::testing::runPosted());
    EXPECT_TRUE(toolbar.overflowEntry(EditorTool::spotlight)->isChecked());
    EXPECT_FALSE(toolbar.overflowEntry(first)->isChecked());
}

} // namespace

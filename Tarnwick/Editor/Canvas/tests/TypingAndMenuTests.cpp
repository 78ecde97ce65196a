/*
 * Sends real X key and mouse events through xdotool to an editor window made of a menu bar over a
 * canvas, and checks what arrives in the session, the menus and the window commands. Each test
 * calls open() first, which builds the session, the window, the view and the menu in that order
 * and returns once the canvas has a settled position and the focus. Input reaches the program
 * asynchronously, so tests send keys or clicks and then poll with runUntil before sending the next
 * or checking results. Later tests leave typing behind and check enabling, shortcuts and the
 * stacking of windows.
 */
#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"
#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/EditorMenu.h"
#include "Tarnwick/Editor/Canvas/MarkTextEditor.h"
#include "Tarnwick/Editor/Canvas/PixelTextEditor.h"
#include "Tarnwick/Editor/Canvas/TypingField.h"
#include "Tarnwick/Editor/Canvas/WindowListMenu.h"
#include "Tarnwick/Editor/Canvas/tests/CanvasTestSupport.h"
#include "Tarnwick/Editor/Session/tests/SessionTestSupport.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"
#include "Tarnwick/Platform/tests/Hotkeys/FakeKeyGrabber.h"
#include "tests/support/OwnScreen.h"
#include "tests/support/X11Client.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

// The pattern spells out the fixture's name, so renaming EditorWindowTest means changing this
// string too.
BRACKWEN_TAKES_THE_FOCUS("EditorWindowTest.*");

namespace tarnwick {
namespace {

using namespace tarnwick::testing;
using brackwen::testing::runUntil;

// Records what the menu asks of the window.
class WindowCommands : public EditorWindowCommands {
public:
    // The set starts empty, so every command can be performed until a test adds to it.
    bool canPerform(WindowCommand command) const override { return !disabled.contains(command); }
    // Records without looking at `disabled`, so a command that gets through although it is
    // disabled shows up in the list.
    void perform(WindowCommand command) override { performed.push_back(command); }

    QSet<WindowCommand> disabled;
    std::vector<WindowCommand> performed;
};

// An editor window as the window will be: the menu bar over the canvas, on the test display.
class EditorWindowTest : public ::testing::Test {
public:
    void SetUp() override
    {
        // The input comes from an X client outside Qt and some tests compare X window ids, so no
        // other Qt platform would do. A failed ASSERT in SetUp keeps the test body from running.
        ASSERT_EQ(QGuiApplication::platformName(), QStringLiteral("xcb")) << "this test needs an X display";
        // Checked up front, so that a missing tool is reported as such and not as a wait that
        // times out in some test.
        ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty());
    }

    // The default picture is white with a blue square whose corner is at (300, 200). The tests
    // click and draw nearer the top left, on plain white, so any other colour found there comes
    // from the test itself.
    void open(QImage picture = squarePicture({400, 300}, Qt::white, {300, 200, 50, 50}, Qt::blue))
    {
        // Assigning here destroys the session of an earlier open(). A test that calls open() again
        // must first reset the menu and the window, because the old view was built on the old
        // session.
        f = std::make_unique<SessionFixture>(std::move(picture));
        f->session->setTool(EditorTool::select);
        window = std::make_unique<QWidget>();
        // The layout, the menu bar and the view are children of the window and are deleted with
        // it, which is why plain pointers are enough.
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        auto* bar = new QMenuBar(window.get());
        layout->addWidget(bar);
        view = new CanvasView(*f->session, window.get());
        layout->addWidget(view);
        menu = std::make_unique<EditorMenu>(*view, commands, &registry);
        menu->populate(*bar);
        // Even sizes: the centred canvas starts on a whole pixel.
        view->setFixedSize(700, 480);
        window->show();
        // A position of (0, 0) is taken to mean that the window has not been placed yet.
        ASSERT_TRUE(runUntil([&] { return view->isVisible() && view->viewport()->mapToGlobal(QPoint()) != QPoint(); }));
        QPoint last;
        // The window manager may still move the window, and a click computed from an old position
        // would miss. The position counts as settled when two successive polls read the same
        // point. `last` starts at (0, 0), which the wait above has just ruled out, so the first
        // poll only stores a value.
        ASSERT_TRUE(runUntil([&] {
            const QPoint now = view->viewport()->mapToGlobal(QPoint());
            const bool settled = now == last;
            last = now;
            return settled;
        }));
        // The keys go to the canvas, as after a click on it.
        window->activateWindow();
        view->setFocus();
        ASSERT_TRUE(runUntil([&] { return QApplication::focusWidget() == view; }));
    }

    // Goes from picture pixels to viewport coordinates, where the view applies its layout, then
    // rounds to whole pixels and adds the position on the screen. The result holds only until the
    // window moves or the view is laid out anew.
    QPoint screenAt(Point pixel) const
    {
        return view->viewport()->mapToGlobal(view->viewportPoint(pixel).toPoint());
    }

    // Move and click travel in one xdotool call, so the pointer is in place when the button goes
    // down. Exit code 0 says only that the events were sent; the caller has to wait for their
    // effect.
    void click(Point pixel)
    {
        const QPoint at = screenAt(pixel);
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("1")}),
                  0);
    }

    // Takes X key names, with chords joined by a plus sign as in "ctrl+shift+z". All names go in
    // one call and are pressed in order, 30 ms apart.
    void keys(const QStringList& names)
    {
        QStringList arguments{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("30")};
        ASSERT_EQ(xdotool(arguments + names), 0);
    }

    // Sends the characters of the text, where keys() would read the same string as a key name. The
    // letters go to whatever has the focus, so wait for the field first.
    void type(const QString& text)
    {
        ASSERT_EQ(xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), text}), 0);
    }

    kestrin::UserDefaults defaults;
    FakeKeyGrabber grabber;
    // Constructed from the two members above and so must stay below them: members are initialised
    // in the order of their declaration.
    HotkeyRegistry registry{defaults, grabber};
    WindowCommands commands;
    // Declared before the window and the menu. Members are destroyed in reverse order, so the menu
    // goes first, then the window with its view, and the session they work on goes last.
    std::unique_ptr<SessionFixture> f;
    std::unique_ptr<QWidget> window;
    // Owned by the window. It dangles after window.reset() until open() sets it again.
    CanvasView* view = nullptr;
    std::unique_ptr<EditorMenu> menu;
};

TEST_F(EditorWindowTest, TextTypedInPlaceIsDrawnAndOneUndoRemovesIt)
{
    open();
    keys({QStringLiteral("t")});
    // The click must not overtake the key: with the select tool still active it would not start a
    // text.
    ASSERT_TRUE(runUntil([&] { return f->session->tool() == EditorTool::text; }));
    click({80, 100});
    TypingField& field = view->markTextEditor().field();
    // Until the field has the focus, letters would go to the canvas, where single keys such as T
    // choose tools.
    ASSERT_TRUE(runUntil([&] { return field.isVisible() && field.hasFocus(); }));
    type(QStringLiteral("Hello"));
    ASSERT_TRUE(runUntil([&] { return field.toPlainText() == QStringLiteral("Hello"); }));
    // A copy of the mark as it stands during typing; its origin is used below to place the box.
    const Annotation typed = f->session->document().annotations.at(0);
    EXPECT_EQ(typed.shape.as<Shape::Text>()->string, QStringLiteral("Hello")) << "each key reaches the document";
    EXPECT_EQ(f->steps(), 0) << "no step while typing";
    // The box lies where the mark is drawn.
    const Point origin = typed.shape.as<Shape::Text>()->origin;
    EXPECT_LE((field.geometry().topLeft() - view->viewportPoint(origin).toPoint()).manhattanLength(), 1);

    // Escape ends typing and keeps the text. The whole word becomes a single step, however many
    // keys were typed.
    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([&] { return f->steps() == 1; }));
    EXPECT_EQ(f->undoText(), QStringLiteral("Text"));
    EXPECT_FALSE(field.isVisible());
    EXPECT_EQ(QApplication::focusWidget(), view) << "the keys go back to the canvas";

    // What the canvas shows now is the rendering of the document.
    f->session->setSelection({});
    const Rect whole = f->session->document().canvasRect();
    // The view lays itself out after the document changes. Grabbing before it has caught up with
    // the canvas rectangle would cut the wrong part out of the viewport.
    ASSERT_TRUE(runUntil([&] { return view->laidOut()->rect == whole; }));
    QApplication::processEvents();
    // Both sides of the comparison are converted to the same format, so that only the colours of
    // the pixels can differ.
    const QImage grabbed = view->viewport()->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QPointF topLeft = view->viewportPoint(whole.origin());
    const QImage shown = grabbed.copy(QRect(topLeft.toPoint(), QSize(int(whole.width), int(whole.height))));
    const QImage expected = AnnotationRenderer()
                                .exportImage(f->session->document(), f->session->base())
                                ->convertToFormat(QImage::Format_ARGB32);
    // Stated tolerance: 0.2 % of the pixels may differ (rounding of anti-aliased edges).
    EXPECT_LT(differingShare(shown, expected), 0.002);
    // The check above would also pass if the text were missing from both images, so the shown
    // image must differ from the bare picture too. On a canvas of 400 by 300, or 120,000 pixels,
    // the limits mean fewer than 240 differing pixels against the export and more than 600 against
    // the blank picture.
    const QImage blank = f->session->base().convertToFormat(QImage::Format_ARGB32);
    EXPECT_GT(differingShare(shown, blank), 0.005) << "the text is drawn";

    // The canvas has the focus again, so this Ctrl+Z reaches the session's history and not the
    // field's own.
    keys({QStringLiteral("ctrl+z")});
    ASSERT_TRUE(runUntil([&] { return f->session->document().annotations.isEmpty(); }));
    EXPECT_EQ(f->session->undoStack().index(), 0);
}

TEST_F(EditorWindowTest, TypingHasItsOwnUndoAndTheBoxFollowsTheZoom)
{
    open();
    f->session->setTool(EditorTool::text);
    click({80, 100});
    TypingField& field = view->markTextEditor().field();
    ASSERT_TRUE(runUntil([&] { return field.hasFocus(); }));
    type(QStringLiteral("ab"));
    ASSERT_TRUE(runUntil([&] { return field.toPlainText() == QStringLiteral("ab"); }));
    // QFontInfo reports the font really in use, which can differ a little from the one asked for.
    // That is why the comparison after zooming allows two pixels.
    const double fontAtOne = QFontInfo(field.font()).pixelSize();

    view->setMagnification(2);
    const Point origin = f->session->document().annotations.at(0).shape.as<Shape::Text>()->origin;
    // The expected point is computed afresh at each poll, since the view may still be scrolling or
    // laying out after the zoom. One pixel is allowed for rounding.
    ASSERT_TRUE(runUntil([&] {
        return (field.geometry().topLeft() - view->viewportPoint(origin).toPoint()).manhattanLength() <= 1;
    }));
    EXPECT_NEAR(QFontInfo(field.font()).pixelSize(), 2 * fontAtOne, 2);

    // Ctrl+Z in the box takes back typing, not the session's history.
    keys({QStringLiteral("ctrl+z")});
    // Tests only that something was taken back. How many letters one undo covers is the field's
    // affair, so both "a" and an empty field are accepted, and the document must then hold the
    // same string.
    ASSERT_TRUE(runUntil([&] { return field.toPlainText() != QStringLiteral("ab"); }));
    EXPECT_EQ(f->session->document().annotations.at(0).shape.as<Shape::Text>()->string, field.toPlainText());
    EXPECT_EQ(f->steps(), 0);
}

TEST_F(EditorWindowTest, PixelTextIsTypedInPlaceAndFollowsItsStyle)
{
    open();
    // The mode decides what the T key means: here it has to set the picture tool, where the
    // earlier test saw it set the session's ordinary tool.
    f->session->enterPicture();
    keys({QStringLiteral("t")});
    ASSERT_TRUE(runUntil([&] { return f->session->pictureTool() == PictureTool::text; }));
    click({60, 60});
    TypingField& field = view->pixelTextEditor().field();
    ASSERT_TRUE(runUntil([&] { return field.isVisible() && field.hasFocus(); }));
    type(QStringLiteral("Hi"));
    ASSERT_TRUE(runUntil([&] { return field.toPlainText() == QStringLiteral("Hi"); }));

    // A new size and colour while typing show in the box; the typed string stays.
    PictureTextStyle style = f->session->pictureTextStyle();
    style.pointSize = 40;
    style.color = rgba::green;
    // Read before the style changes, so the wait below can tell when the new size has arrived.
    const double before = QFontInfo(field.font()).pixelSize();
    f->session->setPictureTextStyle(style);
    ASSERT_TRUE(runUntil([&] { return QFontInfo(field.font()).pixelSize() > before; }));
    EXPECT_NEAR(QFontInfo(field.font()).pixelSize(), 40, 2);
    EXPECT_EQ(field.palette().color(QPalette::Text), rgba::green.color());
    EXPECT_EQ(field.toPlainText(), QStringLiteral("Hi"));
    // Only the box shows the text while it is typed: the picture leaves it out.
    const auto inkAround = [&] {
        const QImage shown = f->session->picture().copy(50, 50, 120, 80);
        int ink = 0;
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x)
                ink += shown.pixelColor(x, y) != QColor(Qt::white);
        }
        return ink;
    };
    EXPECT_EQ(inkAround(), 0);

    keys({QStringLiteral("Escape")});
    ASSERT_TRUE(runUntil([&] { return f->steps() == 1; }));
    EXPECT_EQ(f->undoText(), QStringLiteral("Text"));
    EXPECT_FALSE(field.isVisible());
    // Gives null if the edit is of another kind, so it is asserted before use.
    const auto* text = std::get_if<PixelText>(&f->session->document().pixelEdits.at(0).kind);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->string, QStringLiteral("Hi"));
    EXPECT_GT(inkAround(), 50) << "painted into the picture once typing ends";
}

// Restores the test display's layout however the test ends.
class KeyboardLayout {
public:
    // Remembers the current layout before switching, for the destructor to put back.
    explicit KeyboardLayout(const QString& layout)
    {
        QProcess query;
        query.start(QStringLiteral("setxkbmap"), {QStringLiteral("-query")});
        query.waitForFinished();
        for (const QString& line : QString::fromUtf8(query.readAllStandardOutput()).split(u'\n')) {
            // The prefix "layout:" has 7 characters, so "layout:   us" leaves "us" after trimming.
            if (line.startsWith(QStringLiteral("layout:")))
                m_previous = line.mid(7).trimmed();
        }
        // True only if setxkbmap ran and returned 0; a program that cannot be started gives a
        // negative result.
        m_set = QProcess::execute(QStringLiteral("setxkbmap"), {QStringLiteral("-layout"), layout}) == 0;
    }
    ~KeyboardLayout()
    {
        // The layout belongs to the whole X display and would otherwise stay changed for later
        // tests. If the query gave no layout line, "us" is used.
        QProcess::execute(QStringLiteral("setxkbmap"),
                          {QStringLiteral("-layout"), m_previous.isEmpty() ? QStringLiteral("us") : m_previous});
    }
    bool isSet() const { return m_set; }

private:
    QString m_previous;
    bool m_set = false;
};

TEST_F(EditorWindowTest, ToolKeysWorkUnderARussianLayout)
{
    open();
    // Needs a name: an unnamed temporary would restore the old layout at the end of this
    // statement.
    const KeyboardLayout russian(QStringLiteral("ru"));
    ASSERT_TRUE(russian.isSet());
    // The A key, which types "ф" now.
    keys({QStringLiteral("Cyrillic_ef")});
    ASSERT_TRUE(runUntil([&] { return f->session->tool() == EditorTool::arrow; }));
    keys({QStringLiteral("Cyrillic_ka")});
    ASSERT_TRUE(runUntil([&] { return f->session->tool() == EditorTool::rectangle; })) << "the R key";
}

TEST_F(EditorWindowTest, ControlCCopiesWhatHasTheFocusAndOnlyOtherwiseCopiesAndCloses)
{
    open();
    EXPECT_EQ(menu->action(WindowCommand::copyAndClose).shortcut(), QKeySequence(QStringLiteral("Ctrl+C")));
    // Qt treats a shortcut held by two enabled actions as ambiguous and triggers neither, so only
    // Copy and Close owns the key. Copy merely shows it, as text after a tab, which a menu draws
    // in its shortcut column.
    EXPECT_TRUE(menu->action(EditCommand::copy).shortcut().isEmpty()) << "one action per key";
    EXPECT_TRUE(menu->action(EditCommand::copy).text().endsWith(QStringLiteral("\tCtrl+C")));

    const Annotation rectangle = rectangleMark({40, 40, 60, 30});
    AnnotationDocument document = f->session->document();
    document.annotations.append(rectangle);
    f->session->commit(document, QStringLiteral("Rectangle"));
    f->session->setSelection({rectangle.id});
    keys({QStringLiteral("ctrl+c")});
    // Waiting for the marks to reach the clipboard first makes the check below meaningful: by then
    // the key has been handled.
    ASSERT_TRUE(runUntil([&] { return !f->clipboard.marks().isEmpty(); }));
    EXPECT_TRUE(commands.performed.empty()) << "the selected marks were copied instead";

    f->session->setSelection({});
    keys({QStringLiteral("ctrl+c")});
    ASSERT_TRUE(runUntil([&] { return !commands.performed.empty(); }));
    EXPECT_EQ(commands.performed, std::vector{WindowCommand::copyAndClose});

    // Another key for Copy and Close gives Ctrl+C back to Copy.
    registry.setShortcut(Hotkeys::editorCopyAndClose, Shortcut{Qt::Key_K, Qt::ControlModifier | Qt::AltModifier});
    // The menu follows the registry without being built again. Copy now holds Ctrl+C as a real
    // shortcut, not just as text.
    ASSERT_TRUE(runUntil(
        [&] { return menu->action(EditCommand::copy).shortcut() == QKeySequence(QStringLiteral("Ctrl+C")); }));
    EXPECT_EQ(menu->action(WindowCommand::copyAndClose).shortcut(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_TRUE(menu->action(WindowCommand::copyImage).shortcut().isEmpty()) << "Copy Image has no key by default";
}

TEST_F(EditorWindowTest, EditMenuEnabling)
{
    open();
    // One row of the table. An empty `setUp` leaves the window as opened, and `enabled` is the
    // complete list: a command not named in it must be disabled.
    struct Case {
        const char* what;
        std::function<void(EditorWindowTest&)> setUp;
        std::set<EditCommand> enabled;
        QString undoTitle;
    };
    using E = EditCommand;
    // Leaves one more undo step and the new mark selected. Rows that need no selection clear it
    // afterwards.
    const auto addSelected = [](EditorWindowTest& t) {
        const Annotation rectangle = rectangleMark({40, 40, 60, 30});
        AnnotationDocument document = t.f->session->document();
        document.annotations.append(rectangle);
        t.f->session->commit(document, QStringLiteral("Rectangle"));
        t.f->session->setSelection({rectangle.id});
    };
    const Case cases[] = {
        {"a fresh picture", {}, {E::togglePictureMode}, QStringLiteral("Undo")},
        {"a selected mark", addSelected,
         {E::undo, E::cut, E::copy, E::duplicate, E::deleteSelection, E::selectAll, E::togglePictureMode},
         QStringLiteral("Undo Rectangle")},
        {"copied marks can be pasted",
         [&](EditorWindowTest& t) {
             addSelected(t);
             t.f->session->copySelection();
             t.f->session->setSelection({});
         },
         {E::undo, E::paste, E::selectAll, E::togglePictureMode}, QStringLiteral("Undo Rectangle")},
        {"redo after an undo",
         [&](EditorWindowTest& t) {
             // Two marks and one undo leave a step on either side, so both Undo and Redo are
             // enabled. The mark that was selected is gone, hence no Cut or Copy.
             addSelected(t);
             addSelected(t);
             t.f->session->undo();
         },
         {E::undo, E::redo, E::selectAll, E::togglePictureMode}, QStringLiteral("Undo Rectangle")},
        {"no redo while a style change settles",
         [&](EditorWindowTest& t) {
             addSelected(t);
             addSelected(t);
             t.f->session->undo();
             // The undo has made Redo available and this selects the mark that is left. Redo must
             // then go off as soon as the style changes, while the undo title still names the
             // rectangle because the change is not yet a step.
             t.f->session->setSelection({t.f->session->document().annotations.at(0).id});
             ToolStyle style = t.f->session->style();
             style.color = rgba::green;
             t.f->session->setStyle(style);
         },
         {E::undo, E::cut, E::copy, E::duplicate, E::deleteSelection, E::selectAll, E::togglePictureMode},
         QStringLiteral("Undo Rectangle")},
        {"no undo during a drag",
         [&](EditorWindowTest& t) {
             addSelected(t);
             t.f->session->setSelection({});
             t.f->session->setTool(EditorTool::rectangle);
             // Pressed and moved but never released, so the drag is still under way when the
             // actions are checked. The undo title stays although the command is off.
             t.view->interaction().mouseDown({{150, 150}});
             t.view->interaction().mouseDragged({{250, 250}});
         },
         {E::selectAll, E::togglePictureMode}, QStringLiteral("Undo Rectangle")},
        {"picture mode without a selection, marks copied",
         [&](EditorWindowTest& t) {
             // Marks on the clipboard enable Paste outside picture mode, as an earlier row shows,
             // but not inside it.
             addSelected(t);
             t.f->session->copySelection();
             t.f->session->enterPicture();
         },
         {E::undo, E::selectAll, E::togglePictureMode}, QStringLiteral("Undo Rectangle")},
        {"picture mode with a picture on the clipboard",
         [](EditorWindowTest& t) {
             t.f->session->enterPicture();
             // Stands for a picture copied elsewhere: here Paste is enabled by the pasteboard,
             // with no marks copied. Entering picture mode is no step, so Undo stays off.
             t.f->pasteboard.onClipboard = ImageDecoder::Decoded{QImage(8, 8, QImage::Format_ARGB32), 1};
         },
         {E::paste, E::selectAll, E::togglePictureMode}, QStringLiteral("Undo")},
        {"picture mode with a selection",
         [](EditorWindowTest& t) {
             t.f->session->enterPicture();
             t.f->session->selectPicture(Rect{10, 10, 40, 40});
         },
         {E::cut, E::copy, E::duplicate, E::deleteSelection, E::selectAll, E::togglePictureMode},
         QStringLiteral("Undo")},
    };
    // Only the commands listed here are compared, so a new EditCommand has to be added to this
    // array as well as to the rows.
    const E all[] = {E::undo, E::redo, E::cut, E::copy, E::paste, E::duplicate, E::deleteSelection, E::selectAll,
                     E::togglePictureMode};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case on a window of its own.
        menu.reset();
        window.reset();
        open();
        if (c.setUp)
            c.setUp(*this);
        // Recomputed after the session changes, without opening a menu.
        QApplication::processEvents();
        for (const E command : all)
            EXPECT_EQ(menu->action(command).isEnabled(), c.enabled.contains(command)) << int(command);
        EXPECT_EQ(menu->action(EditCommand::undo).text(), c.undoTitle);
        EXPECT_EQ(menu->action(EditCommand::togglePictureMode).isChecked(),
                  f->session->mode() == EditorMode::picture);
    }
}

// Redo answers both keys of the desktop; Delete, which the canvas takes itself, is shown in
// the menu and still removes the selection once.
TEST_F(EditorWindowTest, RedoAnswersBothKeysAndDeleteShowsItsKey)
{
    open();
    for (int i = 0; i < 3; ++i) {
        AnnotationDocument document = f->session->document();
        // Each rectangle is shifted by 10, giving x = 40, 50 and 60.
        document.annotations.append(rectangleMark({40.0 + 10 * i, 40, 60, 30}));
        f->session->commit(document, QStringLiteral("Rectangle"));
    }
    // Two undos leave one mark and two steps to redo, one for each key tried below.
    f->session->undo();
    f->session->undo();
    ASSERT_EQ(f->session->document().annotations.size(), 1);
    keys({QStringLiteral("ctrl+shift+z")});
    ASSERT_TRUE(runUntil([&] { return f->session->document().annotations.size() == 2; }));
    keys({QStringLiteral("ctrl+y")});
    ASSERT_TRUE(runUntil([&] { return f->session->document().annotations.size() == 3; }));

    const QString shown = menu->action(EditCommand::deleteSelection).text();
    EXPECT_EQ(shown.section(u'\t', 0, 0), QStringLiteral("Delete"));
    // The part after the tab is parsed back to a key sequence, because the native spelling of the
    // key depends on the platform and the language.
    EXPECT_EQ(QKeySequence::fromString(shown.section(u'\t', 1), QKeySequence::NativeText), QKeySequence(Qt::Key_Delete));
    f->session->setSelection({f->session->document().annotations.at(2).id});
    keys({QStringLiteral("Delete")});
    ASSERT_TRUE(runUntil([&] { return f->session->document().annotations.size() == 2; }));
}

TEST_F(EditorWindowTest, MenuCommandsReachTheWindowOnlyWhenItCanPerformThem)
{
    open();
    commands.disabled = {WindowCommand::save};
    // The set was changed directly, which the menu cannot notice by itself.
    menu->updateActions();
    EXPECT_FALSE(menu->action(WindowCommand::save).isEnabled());
    EXPECT_TRUE(menu->action(WindowCommand::pin).isEnabled());
    // The last key switches to picture mode, which the session handles, so only the first two
    // commands reach the window.
    keys({QStringLiteral("ctrl+p"), QStringLiteral("ctrl+alt+s"), QStringLiteral("ctrl+shift+e")});
    ASSERT_TRUE(runUntil([&] { return f->session->mode() == EditorMode::picture; }));
    ASSERT_TRUE(runUntil([&] { return commands.performed.size() == 2; }));
    EXPECT_EQ(commands.performed, (std::vector{WindowCommand::pin, WindowCommand::exportProject}));
    // Enabled when the menu was drawn, no longer when it fires.
    commands.disabled.insert(WindowCommand::pin);
    // The action still looks enabled, since nothing has updated it after the set changed, and so
    // trigger() does fire. The count staying at 2 shows that canPerform() is asked again at that
    // moment.
    menu->action(WindowCommand::pin).trigger();
    EXPECT_EQ(commands.performed.size(), 2u);
}

// The Window menu as it opens: its window entries' titles.
QStringList listedWindows(QMenu& menu, const WindowListMenu& list)
{
    // popup() returns at once, where exec() would block until the menu closes. The entries are
    // read only after an opening, so they reflect the windows of that moment.
    menu.popup(QPoint(0, 0));
    runUntil([&] { return menu.isVisible(); });
    menu.hide();
    QStringList titles;
    for (const QAction* entry : list.entries())
        titles.append(entry->text());
    return titles;
}

TEST_F(EditorWindowTest, WindowMenuListsOurWindowsAndChoosingOneBringsItForward)
{
    open();
    // "[*]" is Qt's placeholder for the mark of a modified window; the menu has to list the plain
    // "Shot".
    window->setWindowTitle(QStringLiteral("Shot[*]"));
    std::vector<std::unique_ptr<QWidget>> others;
    for (const QString& title : {QStringLiteral("History"), QStringLiteral("Settings")}) {
        others.push_back(std::make_unique<QWidget>());
        others.back()->setWindowTitle(title);
        others.back()->resize(300, 200);
    }
    QWidget& history = *others[0];
    QWidget& settings = *others[1];
    const std::vector<QWidget*> ours{window.get(), &history, &settings};
    kestrin::AppWindows::hidesAppWhenLastCloses = false;
    // Runs on an early return from a failed ASSERT too. It is declared after the windows and so
    // untracks them while they still exist, and it restores a static flag that other tests share.
    const auto forget = qScopeGuard([&] {
        for (QWidget* tracked : ours)
            kestrin::AppWindows::untrack(tracked);
        kestrin::AppWindows::hidesAppWhenLastCloses = true;
    });
    for (QWidget* tracked : ours) {
        kestrin::AppWindows::track(tracked);
        tracked->show();
    }

    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QMenu* windowMenu = bar->actions().constLast()->menu();
    ASSERT_NE(windowMenu, nullptr);
    const WindowListMenu* list = menu->windowList();
    ASSERT_NE(list, nullptr);
    const QList<QAction*> items = windowMenu->actions();
    // Looked up by address, so the entry is found whatever its text; the text is checked
    // separately.
    const auto bringAll = std::find(items.begin(), items.end(), &list->bringAllToFront());
    ASSERT_NE(bringAll, items.end());
    EXPECT_EQ((*bringAll)->text(), QStringLiteral("Bring All to Front"));
    EXPECT_LT(items.indexOf(&menu->action(WindowCommand::zoom)), items.indexOf(*bringAll));

    EXPECT_EQ(listedWindows(*windowMenu, *list),
              (QStringList{QStringLiteral("Shot"), QStringLiteral("History"), QStringLiteral("Settings")}));
    // Closing only hides this widget, so the pointer in `ours` stays valid for the guard.
    settings.close();
    EXPECT_EQ(listedWindows(*windowMenu, *list), (QStringList{QStringLiteral("Shot"), QStringLiteral("History")}));

    // Chosen while minimised behind the editor, the window comes back with the keyboard.
    history.showMinimized();
    window->activateWindow();
    // Sets the scene: without a window manager that really minimises and moves the focus, the last
    // check would prove nothing.
    ASSERT_TRUE(runUntil([&] {
        return !history.windowHandle()->isExposed() && QApplication::activeWindow() == window.get();
    })) << "the window manager did not minimise the window and focus the editor";
    ASSERT_EQ(listedWindows(*windowMenu, *list).size(), 2);
    EXPECT_TRUE(list->entries().at(0)->isChecked()) << "the active window is checked";
    EXPECT_FALSE(list->entries().at(1)->isChecked());
    // The entries keep the order of tracking, so with Settings closed index 1 is History.
    list->entries().at(1)->trigger();
    EXPECT_TRUE(runUntil([&] {
        return QGuiApplication::focusWindow() == history.windowHandle() && !history.isMinimized();
    })) << "minimised: " << history.isMinimized();
}

TEST_F(EditorWindowTest, BringAllToFrontChosenInTheWindowMenuPutsOurWindowsOverAnotherApplications)
{
    open();
    QWidget history;
    history.setWindowTitle(QStringLiteral("History"));
    history.setGeometry(60, 60, 300, 200);
    kestrin::AppWindows::hidesAppWhenLastCloses = false;
    const auto forget = qScopeGuard([&] {
        for (QWidget* tracked : {window.get(), &history})
            kestrin::AppWindows::untrack(tracked);
        kestrin::AppWindows::hidesAppWhenLastCloses = true;
    });
    kestrin::AppWindows::track(window.get());
    kestrin::AppWindows::track(&history);
    history.show();
    // A client with its own connection to the X server, able to own a window that does not belong
    // to this application and to read the stacking order.
    brackwen::testing::X11Client x;
    ASSERT_TRUE(x.isValid());
    // The list runs from bottom to top, so a larger index is nearer the viewer. A window not in
    // the list gives -1, which is why both of ours are awaited at 0 or above before any
    // comparison.
    const auto level = [&](xcb_window_t id) { return x.stacking().indexOf(id); };
    const xcb_window_t editorId = xcb_window_t(window->winId());
    const xcb_window_t historyId = xcb_window_t(history.winId());
    ASSERT_TRUE(runUntil([&] { return level(editorId) >= 0 && level(historyId) >= 0; }));

    // Another application's window comes over both.
    const xcb_window_t other = x.createWindow(QRect(0, 0, 1000, 800), 0x00AA00);
    // Declared after `x` and so runs before the connection goes away.
    const auto remove = qScopeGuard([&] { x.destroyWindow(other); });
    ASSERT_TRUE(runUntil([&] { return level(other) > std::max(level(editorId), level(historyId)); }))
        << "the other client's window did not come over ours";

    auto* bar = window->findChild<QMenuBar*>();
    ASSERT_NE(bar, nullptr);
    QMenu* windowMenu = bar->actions().constLast()->menu();
    ASSERT_NE(windowMenu, nullptr);
    QAction& bringAll = menu->windowList()->bringAllToFront();
    windowMenu->popup(QPoint(100, 100));
    // The entry has no geometry until the menu is laid out, and a click at the centre of an empty
    // rectangle would miss it.
    ASSERT_TRUE(runUntil([&] { return windowMenu->isVisible() && !windowMenu->actionGeometry(&bringAll).isEmpty(); }));
    QSignalSpy chosen(&bringAll, &QAction::triggered);
    // Goes straight to the menu widget through Qt and not through the X server, so the other
    // window cannot catch it.
    QTest::mouseClick(windowMenu, Qt::LeftButton, {}, windowMenu->actionGeometry(&bringAll).center());
    // Separates a click that missed from an entry that was chosen but raised nothing.
    ASSERT_EQ(chosen.size(), 1) << "the click did not choose the entry";
    EXPECT_FALSE(windowMenu->isVisible()) << "the menu closes once an entry is chosen";
    // Both windows must end up above the other one; their order among themselves is left open.
    EXPECT_TRUE(runUntil([&] { return level(editorId) > level(other) && level(historyId) > level(other); }))
        << "bottom to top, the editor at " << level(editorId) << ", History at " << level(historyId)
        << ", the other at " << level(other);
}

} // namespace
} // namespace tarnwick

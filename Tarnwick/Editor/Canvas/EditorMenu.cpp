/*
 * Creates the editor's menu actions, fills the menu bar with them and keeps their titles, checks
 * and enabled states current. Edit commands go to the text field being typed in when it lies
 * inside the canvas, and otherwise to the canvas's keys; window commands go to the
 * EditorWindowCommands object. Session, undo, clipboard and focus signals meet in scheduleUpdate,
 * which folds a burst of them into one updateActions. The actions are made in the constructor, and
 * populate only places them. Ctrl+C can belong to Copy or to one of the two picture copy commands,
 * which updateCopyKey and eventFilter settle between them.
 */
#include "Tarnwick/Editor/Canvas/EditorMenu.h"

#include "Tarnwick/Editor/Canvas/CanvasView.h"
#include "Tarnwick/Editor/Canvas/WindowListMenu.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QMenu>
#include <QMenuBar>
#include <QShortcutEvent>
#include <QTextEdit>

namespace tarnwick {

namespace {

// Used for the Copy action, for the key shown in its title and for the test in eventFilter.
// updateCopyKey spells the same key out again as a Shortcut, so the two must be changed together.
const QKeySequence controlC(Qt::ControlModifier | Qt::Key_C);

} // namespace

// The actions come first because the code after them, updateCopyKey and updateActions included,
// looks them up through action(). shortcuts may be null; the picture copy commands then have no
// key.
EditorMenu::EditorMenu(CanvasView& canvas, EditorWindowCommands& window, HotkeyRegistry* shortcuts, QObject* parent)
    : QObject(parent), m_canvas(canvas), m_window(window), m_shortcuts(shortcuts)
{
    // QT_TRANSLATE_NOOP only marks the literal for the translation tools and passes it on
    // unchanged; editorText is applied to it in makeWindow and makeEdit.
    makeWindow(WindowCommand::close, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Close"),
               {QKeySequence(Qt::CTRL | Qt::Key_W)});
    makeWindow(WindowCommand::save, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Save"), {QKeySequence(Qt::CTRL | Qt::Key_S)});
    makeWindow(WindowCommand::saveAs, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Save As…"),
               {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)});
    makeWindow(WindowCommand::exportProject, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Export Project…"),
               {QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_S)});
    // No key is given here, since the registry handles it below. The pointers are kept for
    // attaching and for the event filter.
    QAction* copyImage = makeWindow(WindowCommand::copyImage, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Copy Image"), {});
    QAction* copyAndClose =
        makeWindow(WindowCommand::copyAndClose, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Copy and Close"), {});
    makeWindow(WindowCommand::pin, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Pin to Screen"),
               {QKeySequence(Qt::CTRL | Qt::Key_P)});
    makeWindow(WindowCommand::quit, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Quit"), {QKeySequence(Qt::CTRL | Qt::Key_Q)});
    // Both sequences are listed because on many layouts plus is Shift with the equals key, so
    // zooming in also works without Shift.
    makeWindow(WindowCommand::zoomIn, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Zoom In"),
               {QKeySequence(Qt::CTRL | Qt::Key_Equal), QKeySequence(Qt::CTRL | Qt::Key_Plus)});
    makeWindow(WindowCommand::zoomOut, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Zoom Out"),
               {QKeySequence(Qt::CTRL | Qt::Key_Minus)});
    makeWindow(WindowCommand::zoomToFit, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Zoom to Fit"),
               {QKeySequence(Qt::CTRL | Qt::Key_0)});
    makeWindow(WindowCommand::actualSize, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Actual Size"),
               {QKeySequence(Qt::CTRL | Qt::Key_1)});
    makeWindow(WindowCommand::minimize, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Minimize"),
               {QKeySequence(Qt::CTRL | Qt::Key_M)});
    makeWindow(WindowCommand::zoom, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Zoom"), {});

    makeEdit(EditCommand::undo, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Undo"), {QKeySequence(Qt::CTRL | Qt::Key_Z)});
    makeEdit(EditCommand::redo, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Redo"),
             {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    makeEdit(EditCommand::cut, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Cut"), {QKeySequence(Qt::CTRL | Qt::Key_X)});
    makeEdit(EditCommand::copy, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Copy"), {controlC});
    makeEdit(EditCommand::paste, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Paste"), {QKeySequence(Qt::CTRL | Qt::Key_V)});
    makeEdit(EditCommand::duplicate, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Duplicate"),
             {QKeySequence(Qt::CTRL | Qt::Key_D)});
    QAction* deletion = makeEdit(EditCommand::deleteSelection, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Delete"), {});
    // The canvas and the typed text take Delete and Backspace themselves, by their own rules:
    // the menu only shows the key.
    deletion->setText(deletion->text() + u'\t' + QKeySequence(Qt::Key_Delete).toString(QKeySequence::NativeText));
    makeEdit(EditCommand::selectAll, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Select All"),
             {QKeySequence(Qt::CTRL | Qt::Key_A)});
    QAction* picture = makeEdit(EditCommand::togglePictureMode, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Edit Image"),
                                {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)});
    // Qt flips the check by itself on a click; updateActions sets it again from the session's
    // mode, which is what the item should reflect.
    picture->setCheckable(true);

    // The copy commands' keys are the user's to choose.
    if (m_shortcuts) {
        m_shortcuts->attach(Hotkeys::editorCopy, copyImage);
        m_shortcuts->attach(Hotkeys::editorCopyAndClose, copyAndClose);
        // A changed key may take Ctrl+C from Copy or give it back.
        connect(m_shortcuts, &HotkeyRegistry::shortcutChanged, this, &EditorMenu::updateCopyKey);
    }
    copyImage->installEventFilter(this);
    copyAndClose->installEventFilter(this);
    // The signal reports only later changes, so the starting state is set by hand. This also
    // covers the case without a registry.
    updateCopyKey();

    EditorSession& session = canvas.session();
    // The list has a single element type, so only signals with the same signature can share this
    // loop; others need a connect of their own.
    for (const auto signal : {&EditorSession::documentChanged, &EditorSession::revisionChanged,
                              &EditorSession::selectionChanged, &EditorSession::modeChanged,
                              &EditorSession::pictureSelectionChanged, &EditorSession::editingTextIDChanged})
        connect(&session, signal, this, &EditorMenu::scheduleUpdate);
    connect(&session.undoStack(), &QUndoStack::indexChanged, this, &EditorMenu::scheduleUpdate);
    // Paste in picture mode follows what other programs put on the clipboard.
    connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, this, &EditorMenu::scheduleUpdate);
    // Focus decides whether the Edit commands act on typed text or on the canvas, so their states
    // can change with no change to the document.
    connect(qApp, &QApplication::focusChanged, this, &EditorMenu::scheduleUpdate);
    updateActions();
}

// The two actions are children of this object and are deleted only after this body, in QObject's
// destructor, so they are still valid when passed to the registry with no hotkey. A registry that
// was given must still be alive at this point.
EditorMenu::~EditorMenu()
{
    if (!m_shortcuts)
        return;
    m_shortcuts->attach(std::nullopt, &action(WindowCommand::copyImage));
    m_shortcuts->attach(std::nullopt, &action(WindowCommand::copyAndClose));
}

// The action belongs to this object through its parent and is entered in m_edit, where
// updateActions and action() find it. Triggering goes through perform, which checks again whether
// the command is possible.
QAction* EditorMenu::makeEdit(EditCommand command, const char* title, const QList<QKeySequence>& keys)
{
    auto* item = new QAction(editorText(title), this);
    item->setShortcuts(keys);
    connect(item, &QAction::triggered, this, [this, command] { perform(command); });
    m_edit.insert(command, item);
    return item;
}

QAction* EditorMenu::makeWindow(WindowCommand command, const char* title, const QList<QKeySequence>& keys)
{
    auto* item = new QAction(editorText(title), this);
    item->setShortcuts(keys);
    connect(item, &QAction::triggered, this, [this, command] {
        // Asked again on triggering because enabled states are refreshed by a queued call and may
        // lag behind the window.
        if (m_window.canPerform(command))
            m_window.perform(command);
    });
    m_windowActions.insert(command, item);
    return item;
}

// The looked-up pointer is dereferenced unchecked, so a new EditCommand needs its makeEdit call in
// the constructor before anything asks for it. The same goes for WindowCommand and makeWindow
// below.
QAction& EditorMenu::action(EditCommand command) const
{
    return *m_edit.value(command);
}

QAction& EditorMenu::action(WindowCommand command) const
{
    return *m_windowActions.value(command);
}

QMenu* EditorMenu::makeMenu(QMenuBar& bar, const char* title, const QList<QAction*>& actions)
{
    QMenu* menu = bar.addMenu(editorText(title));
    for (QAction* item : actions) {
        // A null entry in the list stands for a separator.
        if (item)
            menu->addAction(item);
        else
            menu->addSeparator();
    }
    // Refreshes at once on opening, which also catches states that have no signal connected here,
    // such as what the window can perform.
    connect(menu, &QMenu::aboutToShow, this, &EditorMenu::updateActions);
    return menu;
}

// The menus receive the very actions made in the constructor, so a title or state set on an action
// shows up in its menu without further work.
void EditorMenu::populate(QMenuBar& bar)
{
    const auto w = [this](WindowCommand command) { return &action(command); };
    const auto e = [this](EditCommand command) { return &action(command); };
    makeMenu(bar, QT_TRANSLATE_NOOP("Tarnwick_Editor", "File"),
             {w(WindowCommand::close), w(WindowCommand::save), w(WindowCommand::saveAs),
              w(WindowCommand::exportProject), w(WindowCommand::copyImage), w(WindowCommand::copyAndClose),
              w(WindowCommand::pin), nullptr, w(WindowCommand::quit)});
    makeMenu(bar, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Edit"),
             {e(EditCommand::undo), e(EditCommand::redo), nullptr, e(EditCommand::cut), e(EditCommand::copy),
              e(EditCommand::paste), e(EditCommand::duplicate), e(EditCommand::deleteSelection),
              e(EditCommand::selectAll), nullptr, e(EditCommand::togglePictureMode)});
    makeMenu(bar, QT_TRANSLATE_NOOP("Tarnwick_Editor", "View"),
             {w(WindowCommand::zoomIn), w(WindowCommand::zoomOut), w(WindowCommand::zoomToFit),
              w(WindowCommand::actualSize)});
    QMenu* window =
        makeMenu(bar, QT_TRANSLATE_NOOP("Tarnwick_Editor", "Window"), {w(WindowCommand::minimize), w(WindowCommand::zoom)});
    m_windowList = new WindowListMenu(*window, this);
}

// If one step fires three signals, the first call queues an update and the other two return here,
// so updateActions runs once, after control is back in the event loop.
void EditorMenu::scheduleUpdate()
{
    if (m_updatePending)
        return;
    m_updatePending = true;
    // Passing this as the context object means that a call still queued when the menu is destroyed
    // is dropped, not run on a dead object.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Cleared before updating, so that a change raised during updateActions queues a new
            // run and isn't lost.
            m_updatePending = false;
            updateActions();
        },
        Qt::QueuedConnection);
}

void EditorMenu::updateActions()
{
    for (auto it = m_edit.cbegin(); it != m_edit.cend(); ++it)
        it.value()->setEnabled(canPerform(it.key()));
    for (auto it = m_windowActions.cbegin(); it != m_windowActions.cend(); ++it)
        it.value()->setEnabled(m_window.canPerform(it.key()));
    CanvasKeys& keys = m_canvas.keys();
    // While typing, undo and redo work on the text's own history, so the canvas's titles, which
    // describe its steps, would be misleading.
    const bool typingText = typing() != nullptr;
    action(EditCommand::undo).setText(typingText ? editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Undo"))
                                                 : keys.undoTitle());
    action(EditCommand::redo).setText(typingText ? editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Redo"))
                                                 : keys.redoTitle());
    // setChecked doesn't emit triggered, so bringing the check into line can't run the command.
    action(EditCommand::togglePictureMode).setChecked(m_canvas.session().mode() == EditorMode::picture);
}

// Returns null when nothing has focus, when the focused widget isn't a QTextEdit, or when it lies
// outside the canvas. In those cases the Edit commands belong to the canvas.
QTextEdit* EditorMenu::typing() const
{
    auto* focused = qobject_cast<QTextEdit*>(QApplication::focusWidget());
    return focused && m_canvas.isAncestorOf(focused) ? focused : nullptr;
}

bool EditorMenu::canPerform(EditCommand command) const
{
    if (QTextEdit* text = typing()) {
        switch (command) {
        case EditCommand::undo: return text->document()->isUndoAvailable();
        case EditCommand::redo: return text->document()->isRedoAvailable();
        case EditCommand::cut:
        case EditCommand::copy:
        case EditCommand::deleteSelection: return text->textCursor().hasSelection();
        case EditCommand::paste: return text->canPaste();
        case EditCommand::selectAll: return true;
        // Refused outright while typing, so the canvas isn't asked and can't duplicate a mark
        // behind the text.
        case EditCommand::duplicate: return false;
        // Has no meaning for text, so the question goes on to the canvas even while typing.
        case EditCommand::togglePictureMode: break;
        }
    }
    return m_canvas.keys().canPerform(command);
}

void EditorMenu::perform(EditCommand command)
{
    // Checked afresh, as the action's enabled state may be out of date by the time it is
    // triggered.
    if (!canPerform(command))
        return;
    if (QTextEdit* text = typing()) {
        switch (command) {
        case EditCommand::undo: text->undo(); return;
        case EditCommand::redo: text->redo(); return;
        case EditCommand::cut: text->cut(); return;
        case EditCommand::copy: text->copy(); return;
        case EditCommand::paste: text->paste(); return;
        // textCursor returns a copy, but removing through it edits the document itself, so the
        // cursor needn't be set back.
        case EditCommand::deleteSelection: text->textCursor().removeSelectedText(); return;
        case EditCommand::selectAll: text->selectAll(); return;
        // Only togglePictureMode gets this far while typing; canPerform has already turned
        // duplicate away.
        case EditCommand::duplicate:
        case EditCommand::togglePictureMode: break;
        }
    }
    m_canvas.keys().perform(command);
}

// Tells whether anything was copied, which eventFilter uses to decide whether the key press is
// spent. While typing without a selection it returns false and doesn't fall back to the canvas's
// selection.
bool EditorMenu::copyFocused()
{
    if (QTextEdit* text = typing()) {
        if (!text->textCursor().hasSelection())
            return false;
        text->copy();
        return true;
    }
    if (!m_canvas.keys().canPerform(EditCommand::copy))
        return false;
    m_canvas.keys().perform(EditCommand::copy);
    return true;
}

// Lets a picture copy command share Ctrl+C with Copy. If Copy and Close has that key, a press with
// something to copy in the text or canvas copies just that and the window stays open; with nothing
// to copy, the event passes on and the command runs. Choosing the item with the mouse sends no
// Shortcut event, so it isn't diverted.
bool EditorMenu::eventFilter(QObject* watched, QEvent* event)
{
    const bool copyCommand =
        watched == &action(WindowCommand::copyImage) || watched == &action(WindowCommand::copyAndClose);
    // The order matters: the type must be known before the cast, and copyFocused comes last
    // because it changes the clipboard.
    if (copyCommand && event->type() == QEvent::Shortcut
        && static_cast<QShortcutEvent*>(event)->key() == controlC && copyFocused())
        return true;
    return QObject::eventFilter(watched, event);
}

void EditorMenu::updateCopyKey()
{
    QAction& copy = action(EditCommand::copy);
    // Either command holding plain Ctrl+C is enough. Without a registry the key is free and stays
    // with Copy.
    const bool taken = m_shortcuts
        && (m_shortcuts->shortcut(Hotkeys::editorCopy) == Shortcut{Qt::Key_C, Qt::ControlModifier}
            || m_shortcuts->shortcut(Hotkeys::editorCopyAndClose) == Shortcut{Qt::Key_C, Qt::ControlModifier});
    // Built anew on each call; appending to the action's present text would add another key with
    // every change of shortcut.
    const QString title = editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Copy"));
    // Two actions on one key would both stay silent: the menu only shows the key here.
    copy.setShortcut(taken ? QKeySequence() : controlC);
    // A menu draws what follows the tab in its shortcut column without binding it. The key still
    // copies, by way of eventFilter.
    copy.setText(taken ? title + u'\t' + controlC.toString(QKeySequence::NativeText) : title);
}

} // namespace tarnwick

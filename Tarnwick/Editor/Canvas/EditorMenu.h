#pragma once

#include "Tarnwick/Editor/Canvas/CanvasKeys.h"

#include <QHash>
#include <QObject>

#include <array>

class QAction;
class QMenu;
class QMenuBar;
class QTextEdit;

namespace tarnwick {

class CanvasView;
class HotkeyRegistry;
class WindowListMenu;

// The editor window's own commands, which the menu only sends.
enum class WindowCommand {
    close,
    save,
    saveAs,
    exportProject,
    copyImage,
    copyAndClose,
    pin,
    zoomIn,
    zoomOut,
    zoomToFit,
    actualSize,
    minimize,
    zoom,
    quit
};

// What the window does with them.
class EditorWindowCommands {
public:
    virtual ~EditorWindowCommands() = default;
    virtual bool canPerform(WindowCommand command) const = 0;
    virtual void perform(WindowCommand command) = 0;
};

// The menu bar of one editor window: File, Edit, View and Window, from actions the window's
// other controls may share. Edit commands go to the text being typed when it has the focus,
// else to the canvas; the rest go to the window. Enabling is worked out again whenever the
// session changes, when a menu opens, and once more when an action fires.
//
// Ctrl+C is one action: by default "Copy and Close" holds it, and "Copy" in the Edit menu
// only shows it. Pressed, it copies what has the focus (typed text, the picture selection,
// the selected marks) and only with nothing to copy copies the picture and closes.
//
// Main thread only.
class EditorMenu : public QObject {
    Q_OBJECT

public:
    // All three outlive this object. Without a registry, the two copy commands have no key.
    EditorMenu(CanvasView& canvas, EditorWindowCommands& window, HotkeyRegistry* shortcuts,
               QObject* parent = nullptr);
    ~EditorMenu() override;

    // Fills the bar with the four menus.
    void populate(QMenuBar& bar);
    // The Window menu's list of the application's windows, once populated.
    WindowListMenu* windowList() const { return m_windowList; }

    QAction& action(EditCommand command) const;
    QAction& action(WindowCommand command) const;

    // Brings every action's enabling, and the undo and redo titles, up to date.
    void updateActions();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAction* makeEdit(EditCommand command, const char* title, const QList<QKeySequence>& keys);
    QAction* makeWindow(WindowCommand command, const char* title, const QList<QKeySequence>& keys);
    void scheduleUpdate();
    QMenu* makeMenu(QMenuBar& bar, const char* title, const QList<QAction*>& actions);
    // The text box being typed in, when it has the focus.
    QTextEdit* typing() const;
    bool canPerform(EditCommand command) const;
    void perform(EditCommand command);
    // Copies what has the focus; false when nothing there can be copied.
    bool copyFocused();
    // Edit Copy holds Ctrl+C only while neither copy command of the File menu does.
    void updateCopyKey();

    CanvasView& m_canvas;
    EditorWindowCommands& m_window;
    HotkeyRegistry* m_shortcuts;
    QHash<EditCommand, QAction*> m_edit;
    QHash<WindowCommand, QAction*> m_windowActions;
    WindowListMenu* m_windowList = nullptr;
    bool m_updatePending = false;
};

} // namespace tarnwick

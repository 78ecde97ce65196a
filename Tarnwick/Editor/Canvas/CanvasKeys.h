#pragma once

#include <QChar>
#include <QString>
#include <Qt>

class QKeyEvent;

namespace tarnwick {

class CanvasInteraction;
class EditorSession;
class PictureInteraction;

// The edit commands the canvas answers, from its keys and from the window's menu.
enum class EditCommand { undo, redo, cut, copy, paste, duplicate, deleteSelection, selectAll, togglePictureMode };

// The canvas's keys and edit commands for both editing modes: one-key tools, palette digits
// and size keys, arrows that nudge, Return, Escape and Delete, and the menu's edit commands
// with the rules that enable them. Every effect is an operation of the session; which one
// depends on the mode, the tool and whether a mouse gesture runs.
//
// Main thread only.
class CanvasKeys {
public:
    // All three outlive this object: the canvas owns them.
    CanvasKeys(EditorSession& session, const CanvasInteraction& marks, const PictureInteraction& picture);

    // True when the key was used; the caller passes unused keys on.
    bool keyPress(const QKeyEvent& event);

    // One-key shortcut of annotation mode: tools, palette digits, size brackets.
    bool handleKey(QChar key);
    // Moves the selected marks by `step` points as one "Move" step.
    void nudge(Qt::Key arrow, double step);

    bool canPerform(EditCommand command) const;
    // Does nothing when the command has nothing to act on.
    void perform(EditCommand command);
    // "Undo Arrow"; plain "Undo" with nothing to undo. Likewise for redo.
    QString undoTitle() const;
    QString redoTitle() const;

    // No mouse gesture runs in either mode.
    bool isIdle() const;

private:
    bool pictureKeyPress(const QKeyEvent& event, bool plain);
    bool plainKey(const QKeyEvent& event) const;

    EditorSession& m_session;
    const CanvasInteraction& m_marks;
    const PictureInteraction& m_picture;
};

} // namespace tarnwick

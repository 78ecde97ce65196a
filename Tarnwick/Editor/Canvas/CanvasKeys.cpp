/*
 * Turns key presses and editing commands into calls on the session. A key goes to the handler of
 * the current mode, where the fixed keys come first and character shortcuts last; the result tells
 * the caller whether the key was used up. Commands run through perform(), which asks canPerform()
 * first, so the conditions for a command stand in one place. The mark and picture interactions are
 * only read, to learn whether a drag is under way.
 */
#include "Tarnwick/Editor/Canvas/CanvasKeys.h"

#include "Tarnwick/Editor/Canvas/CanvasInteraction.h"
#include "Tarnwick/Editor/Canvas/PictureInteraction.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/Editor/Session/SizeLevel.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"
#include "Tarnwick/SharedUI/KeyCode.h"

#include <QKeyEvent>

namespace tarnwick {

namespace {

bool isArrow(int key)
{
    return key == KeyCode::leftArrow || key == KeyCode::rightArrow || key == KeyCode::upArrow
        || key == KeyCode::downArrow;
}

bool isReturn(int key)
{
    return key == KeyCode::returnKey || key == KeyCode::enter;
}

bool isDelete(int key)
{
    return key == KeyCode::deleteKey || key == KeyCode::forwardDelete;
}

// The arrow's direction, y downwards.
QPointF direction(int arrow)
{
    switch (arrow) {
    case KeyCode::leftArrow: return {-1, 0};
    case KeyCode::rightArrow: return {1, 0};
    case KeyCode::upArrow: return {0, -1};
    case KeyCode::downArrow: return {0, 1};
    default: return {};
    }
}

// Counted before scaling: the callers multiply it by the session's scale to get picture pixels.
double arrowStep(const QKeyEvent& event)
{
    return event.modifiers().testFlag(Qt::ShiftModifier) ? 10 : 1;
}

} // namespace

CanvasKeys::CanvasKeys(EditorSession& session, const CanvasInteraction& marks, const PictureInteraction& picture)
    : m_session(session), m_marks(marks), m_picture(picture)
{
}

// Both are asked whatever the mode is, so a drag in either one holds back the keys and commands
// that check this.
bool CanvasKeys::isIdle() const
{
    return m_marks.isIdle() && m_picture.isIdle();
}

// Shift is masked out as well, so a shifted character still counts as plain. Control, Alt or Meta
// remain in the result and rule the key out as a shortcut.
bool CanvasKeys::plainKey(const QKeyEvent& event) const
{
    // The keypad and the layout group say where the key is, not what the user holds.
    const Qt::KeyboardModifiers held =
        event.modifiers() & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier | Qt::ShiftModifier);
    return held == Qt::NoModifier;
}

// Return, delete, Escape and the arrows act whatever modifiers are held, which is why they come
// before the check for a plain key. Only the character shortcuts depend on that check.
bool CanvasKeys::keyPress(const QKeyEvent& event)
{
    const bool plain = plainKey(event);
    if (m_session.mode() == EditorMode::picture)
        return pictureKeyPress(event, plain);

    const int key = event.key();
    if (isReturn(key)) {
        // Leaving the crop tool applies the crop; other tools swallow Return quietly.
        if (m_session.tool() == EditorTool::crop)
            m_session.setTool(EditorTool::select);
        return true;
    }
    if (isDelete(key)) {
        // perform() does nothing without a selection or during a drag, but the key is used up
        // either way.
        perform(EditCommand::deleteSelection);
        return true;
    }
    if (key == KeyCode::escape) {
        // Each press takes back one layer: the crop, else the selection, else the optional
        // callback. With a mark selected under a drawing tool, the first Escape clears the
        // selection and the next one reaches the callback.
        if (m_session.tool() == EditorTool::crop) {
            m_session.cancelCrop();
        } else if (!m_session.selection().isEmpty()) {
            m_session.setSelection({});
            m_session.bumpRevision();
        } else if (m_session.escapeWithNothingToCancel) {
            m_session.escapeWithNothingToCancel();
        }
        return true;
    }
    if (isArrow(key)) {
        // Swallowed during a drag, so the view does not scroll under it either.
        if (isIdle())
            nudge(Qt::Key(key), arrowStep(event));
        return true;
    }
    // No tool changes in the middle of a drag.
    if (!plain || !isIdle())
        return false;
    const std::optional<QChar> character = KeyCode::shortcutCharacter(event);
    // A key without a shortcut character, or with one that handleKey() does not know, is left to
    // the caller.
    return character && handleKey(*character);
}

// Follows the order of keyPress() but acts on the picture selection. Return finishes the picture,
// as the toggle command does from this mode, while Escape only drops the selection.
bool CanvasKeys::pictureKeyPress(const QKeyEvent& event, bool plain)
{
    const int key = event.key();
    if (isReturn(key)) {
        m_session.finishPicture();
        return true;
    }
    if (isDelete(key)) {
        // During a drag the key is used up without erasing.
        if (isIdle())
            m_session.erasePicture(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Erase")));
        return true;
    }
    if (key == KeyCode::escape) {
        m_session.selectPicture(std::nullopt);
        return true;
    }
    if (isArrow(key)) {
        if (isIdle()) {
            // With Shift held and a scale of 2, the left arrow gives (-20, 0).
            const QPointF d = direction(key) * arrowStep(event) * m_session.scale();
            m_session.nudgePicture(d.x(), d.y());
        }
        return true;
    }
    if (!plain || !isIdle())
        return false;
    const std::optional<QChar> character = KeyCode::shortcutCharacter(event);
    if (!character)
        return false;
    if (const auto tool = pictureTools::forKey(QString(*character))) {
        m_session.setPictureTool(*tool);
        return true;
    }
    // The brackets resize the eraser by 2 a press and count only while it is the current tool;
    // otherwise they are reported as unused.
    if ((*character == u'[' || *character == u']') && m_session.pictureTool() == PictureTool::eraser) {
        m_session.setEraserSize(m_session.eraserSize() + (*character == u'[' ? -2 : 2));
        return true;
    }
    return false;
}

// Tool keys are looked up first, so a character bound to a tool never reaches the style keys.
// Those apply only while the session has a style tool.
bool CanvasKeys::handleKey(QChar key)
{
    if (const auto tool = editorTools::forKey(QString(key))) {
        m_session.setTool(*tool);
        return true;
    }
    if (!m_session.styleTool())
        return false;
    ToolStyle style = m_session.style();
    // digitValue() is -1 for a character that is no digit, so the lower bound turns away letters
    // as well as 0. Key 1 picks palette entry 0 and key 3 entry 2; the upper bound follows the
    // palette's length.
    const int digit = key.digitValue();
    if (digit >= 1 && digit <= int(rgba::palette.size())) {
        style.color = rgba::palette.at(std::size_t(digit - 1));
    } else if (key == u'[') {
        style.size = sizeLevels::smaller(style.size);
    } else if (key == u']') {
        style.size = sizeLevels::larger(style.size);
    } else {
        return false;
    }
    // The changes were made on a copy and are stored in one call; an unknown key has returned
    // before this and leaves the style alone.
    m_session.setStyle(style);
    return true;
}

void CanvasKeys::nudge(Qt::Key arrow, double step)
{
    if (m_session.selection().isEmpty())
        return;
    // A style still being tried becomes its own step first.
    m_session.flushStyleChange();
    const QPointF d = direction(arrow) * step * m_session.scale();
    AnnotationDocument copy = m_session.document();
    copy.translate(m_session.selection(), d.x(), d.y(), true);
    // Committed directly without a preview, so there is no earlier document to pass along as a
    // drag does. Each key press makes its own commit.
    m_session.commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Move")));
}

bool CanvasKeys::canPerform(EditCommand command) const
{
    const bool picture = m_session.mode() == EditorMode::picture;
    // What counts as selected depends on the mode: an area of the picture in picture mode, marks
    // otherwise.
    const bool selected = picture ? m_session.pictureSelection().has_value() : !m_session.selection().isEmpty();
    switch (command) {
    case EditCommand::undo:
        // A pending style change can be undone although it is not on the stack yet. While one is
        // pending, redo is refused.
        return (m_session.undoStack().canUndo() || m_session.hasPendingStyleChange()) && isIdle();
    case EditCommand::redo:
        return m_session.undoStack().canRedo() && !m_session.hasPendingStyleChange() && isIdle();
    case EditCommand::copy:
        // There is no idle check here, so copying is also possible in the middle of a drag.
        return selected;
    // A step of their own in the middle of a drag would overlap the drag's step.
    case EditCommand::cut:
    case EditCommand::duplicate:
    case EditCommand::deleteSelection:
        return selected && isIdle();
    case EditCommand::paste:
        if (!isIdle())
            return false;
        // The two modes paste from different places: the picture takes an image from the
        // pasteboard, which may be absent, and marks come from the session's own clipboard.
        if (picture)
            return m_session.pasteboard() && m_session.pasteboard()->hasImage();
        return !m_session.clipboard().marks().isEmpty();
    case EditCommand::selectAll:
        return picture || !m_session.document().annotations.isEmpty();
    case EditCommand::togglePictureMode:
        return true;
    }
    // The switch has no default case, so a compiler can warn when a new command is left out of it.
    return false;
}

void CanvasKeys::perform(EditCommand command)
{
    // The menu's enabling may be stale by the time the action fires.
    if (!canPerform(command))
        return;
    const bool picture = m_session.mode() == EditorMode::picture;
    switch (command) {
    case EditCommand::undo: m_session.undo(); return;
    case EditCommand::redo: m_session.redo(); return;
    case EditCommand::copy:
        if (picture)
            m_session.copyPicture();
        else
            m_session.copySelection();
        return;
    case EditCommand::cut: {
        // Passed to the erasing or deleting call, so that the undo step is called Cut and not
        // Erase or Delete.
        const QString name = editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Cut"));
        if (picture) {
            // A copy that failed leaves the pixels where they are.
            if (m_session.copyPicture())
                m_session.erasePicture(name);
        } else {
            // Copied before the deletion, while the marks are still in the document.
            m_session.copySelection();
            m_session.deleteSelection(name);
        }
        return;
    }
    case EditCommand::paste:
        if (picture)
            m_session.pastePicture();
        else
            m_session.paste();
        return;
    case EditCommand::duplicate:
        if (picture)
            m_session.duplicatePicture();
        else
            m_session.duplicateSelection();
        return;
    case EditCommand::deleteSelection:
        if (picture)
            m_session.erasePicture(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Erase")));
        else
            m_session.deleteSelection(editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Delete")));
        return;
    case EditCommand::selectAll:
        if (picture)
            m_session.selectPicture(m_session.document().pictureRect());
        else
            m_session.selectAll();
        return;
    case EditCommand::togglePictureMode:
        if (picture)
            m_session.finishPicture();
        else
            m_session.enterPicture();
        return;
    }
}

// An empty name, as when there is nothing to undo, gives the bare word; a step called Move gives
// "Undo Move" in English. The name goes in through %1, so a translation can place it anywhere in
// the phrase.
QString CanvasKeys::undoTitle() const
{
    const QString name = m_session.undoStack().undoText();
    const QString undo = editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Undo"));
    return name.isEmpty() ? undo : editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Undo %1")).arg(name);
}

QString CanvasKeys::redoTitle() const
{
    const QString name = m_session.undoStack().redoText();
    const QString redo = editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Redo"));
    return name.isEmpty() ? redo : editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Redo %1")).arg(name);
}

} // namespace tarnwick

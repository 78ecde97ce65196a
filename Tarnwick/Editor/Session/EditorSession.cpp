/*
 * Moves the editor's document along two paths: setDocument() swaps it in place, while commit()
 * pushes a step whose redo calls restore(), the same function that undo goes through. restore()
 * swaps the document, bumps the revision and then drops selected marks and a selected pixel edit
 * that the new document lacks. Undo and redo first end typing and flush a style preview, since
 * both may still change the document. Switching tools does the same, then applies the crop on
 * leaving the crop tool and starts a pending one on entering it.
 */
#include "Tarnwick/Editor/Session/EditorSession.h"

#include "Tarnwick/Editor/Session/ToolStyleStore.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"

#include <QUndoCommand>

#include <cmath>

namespace tarnwick {

// One undo step: the whole document before and after. Documents share their marks' and
// pictures' data, so a step costs little more than the change it records.
class DocumentStep final : public QUndoCommand {
public:
    DocumentStep(EditorSession& session, AnnotationDocument before, AnnotationDocument after, const QString& name)
        : QUndoCommand(name), m_session(session), m_before(std::move(before)), m_after(std::move(after))
    {
    }

    void undo() override { m_session.restore(m_before); }
    void redo() override { m_session.restore(m_after); }

private:
    // The session owns the undo stack and the stack owns its steps, so this reference cannot
    // outlive its session.
    EditorSession& m_session;
    AnnotationDocument m_before;
    AnnotationDocument m_after;
};

namespace {

// Infinity and anything up to 1 also become 1, so 0.5 gives 1 while 2 stays 2.
double sessionScale(double given)
{
    // A scale that is not a number would make every size in the editor one.
    return std::isfinite(given) && given > 1 ? given : 1.0;
}

} // namespace

// Members are initialised in the order the class declares them: the document comes before the base
// image, so the width and height are read before base is moved from.
EditorSession::EditorSession(QImage base, double scale, std::optional<AnnotationDocument> document,
                             std::optional<CaptureItem> item, ToolStyleStore& styleStore,
                             AnnotationClipboard& clipboard, Pasteboarding* pasteboard, kestrin::Sleeper& sleeper,
                             QObject* parent)
    : QObject(parent)
    , m_document(document ? std::move(*document) : AnnotationDocument(Size{double(base.width()), double(base.height())}))
    , m_base(std::move(base))
    , m_scale(sessionScale(scale))
    , m_item(std::move(item))
    , m_tool(styleStore.lastTool())
    , m_pasteboard(pasteboard)
    , m_styleStore(styleStore)
    , m_clipboard(clipboard)
    , m_sleeper(sleeper)
{
    // Set for a document passed in as well, replacing the pointScale it came with.
    m_document.pointScale = scale;
}

EditorSession::~EditorSession() = default;

void EditorSession::setDocument(AnnotationDocument document)
{
    if (document == m_document)
        return;
    m_document = std::move(document);
    emit documentChanged();
}

void EditorSession::setItem(std::optional<CaptureItem> item)
{
    if (item == m_item)
        return;
    m_item = std::move(item);
    emit itemChanged();
}

void EditorSession::setTool(EditorTool tool)
{
    if (tool == m_tool)
        return;
    const EditorTool previous = m_tool;
    m_tool = tool;
    emit toolChanged();
    toolChanged(previous);
}

void EditorSession::toolChanged(EditorTool previous)
{
    if (endTextEditing)
        endTextEditing();
    flushStyleChange();
    m_styleStore.setLastTool(m_tool);
    // m_pendingCrop still holds the rectangle of the tool being left; cancelCrop() clears it
    // beforehand, which makes this call do nothing.
    if (previous == EditorTool::crop)
        applyCrop();
    if (m_tool == EditorTool::crop)
        setPendingCrop(m_document.pictureRect());
    if (m_tool != EditorTool::select)
        setSelection({});
    bumpRevision();
}

void EditorSession::setSelection(QSet<QUuid> selection)
{
    if (selection == m_selection)
        return;
    m_selection = std::move(selection);
    emit selectionChanged();
}

void EditorSession::setMode(EditorMode mode)
{
    if (mode == m_mode)
        return;
    m_mode = mode;
    emit modeChanged();
}

void EditorSession::setPictureTool(PictureTool tool)
{
    if (tool == m_pictureTool)
        return;
    const PictureTool previous = m_pictureTool;
    m_pictureTool = tool;
    emit pictureToolChanged();
    if (endTextEditing)
        endTextEditing();
    flushStyleChange();
    // The early return above keeps the eyedropper itself from being stored here, so the value
    // names another tool.
    if (tool == PictureTool::eyedropper)
        m_pictureToolBeforeEyedropper = previous;
    bumpRevision();
}

void EditorSession::setPictureSelection(std::optional<PictureSelection> selection)
{
    if (selection == m_pictureSelection)
        return;
    m_pictureSelection = std::move(selection);
    emit pictureSelectionChanged();
}

void EditorSession::setFillColor(std::optional<RGBA> color)
{
    if (color == m_fillColor)
        return;
    m_fillColor = color;
    emit fillColorChanged();
}

void EditorSession::setPendingCrop(std::optional<Rect> crop)
{
    if (crop == m_pendingCrop)
        return;
    m_pendingCrop = crop;
    emit pendingCropChanged();
}

void EditorSession::setCropRatio(CropRatio ratio)
{
    if (ratio != m_cropRatio) {
        m_cropRatio = ratio;
        emit cropRatioChanged();
    }
    fitCropToRatio();
}

void EditorSession::setEditingTextID(std::optional<QUuid> id)
{
    if (id == m_editingTextID)
        return;
    m_editingTextID = id;
    emit editingTextIDChanged();
}

void EditorSession::setMagnification(double magnification)
{
    if (magnification == m_magnification)
        return;
    m_magnification = magnification;
    emit magnificationChanged();
}

void EditorSession::bumpRevision()
{
    ++m_revision;
    emit revisionChanged();
}

void EditorSession::setCounterStart(qint64 start)
{
    if (start == m_counterStart)
        return;
    m_counterStart = start;
    emit counterStartChanged();
}

void EditorSession::commit(AnnotationDocument document, const QString& name,
                           const std::optional<AnnotationDocument>& from)
{
    AnnotationDocument before = from ? *from : m_document;
    // A preview that ends where it began still needs this: the document shown may differ from
    // `from`, and setDocument() puts it back without a step.
    if (before == document) {
        setDocument(std::move(document));
        bumpRevision();
        return;
    }
    // Pushing runs the step's redo, which makes the document current.
    m_undoStack.push(new DocumentStep(*this, std::move(before), std::move(document), name));
}

void EditorSession::restore(AnnotationDocument document)
{
    setDocument(std::move(document));
    bumpRevision();
    // Commands may select new marks before they commit them, since this filter runs only once the
    // new document is in place.
    QSet<QUuid> kept;
    for (const QUuid& id : std::as_const(m_selection)) {
        if (m_document.annotation(id))
            kept.insert(id);
    }
    setSelection(std::move(kept));
    dropMissingPictureSelection();
}

void EditorSession::undo()
{
    if (endTextEditing)
        endTextEditing();
    // A flushed preview becomes the newest step, so this undo takes back the style change and not
    // the step before it.
    flushStyleChange();
    if (m_undoStack.canUndo())
        m_undoStack.undo();
    historyMoved();
}

void EditorSession::redo()
{
    if (endTextEditing)
        endTextEditing();
    // Flushing a preview can push a step, and a push discards the steps that could be redone, so
    // canRedo() is asked afterwards.
    flushStyleChange();
    if (m_undoStack.canRedo())
        m_undoStack.redo();
    historyMoved();
}

void EditorSession::historyMoved()
{
    // A crop rectangle dragged before the history moved belongs to another document state, so it
    // starts over from the current picture rectangle.
    if (m_tool == EditorTool::crop)
        setPendingCrop(m_document.pictureRect());
    dropMissingPictureSelection();
}

QImage EditorSession::picture()
{
    QSet<QUuid> hidden;
    if (m_editingTextID)
        hidden.insert(*m_editingTextID);
    return m_renderer.picture(m_document, m_base, hidden);
}

Rect EditorSession::displayRect() const
{
    if (m_tool == EditorTool::crop)
        return m_document.fullRect();
    return m_document.canvasRect();
}

void EditorSession::prologue()
{
    if (endTextEditing)
        endTextEditing();
    flushStyleChange();
}

} // namespace tarnwick

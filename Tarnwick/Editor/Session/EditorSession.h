#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Editor/Session/AnnotationClipboard.h"
#include "Tarnwick/Editor/Session/CropRatio.h"
#include "Tarnwick/Editor/Session/EditorTool.h"
#include "Tarnwick/Editor/Session/PictureNotice.h"
#include "Tarnwick/Editor/Session/PictureSelection.h"
#include "Tarnwick/Editor/Session/PictureTextStyle.h"
#include "Tarnwick/Editor/Session/PictureTool.h"
#include "Tarnwick/Editor/Session/ToolStyle.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include <QImage>
#include <QObject>
#include <QSet>
#include <QUndoStack>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace kestrin {
class Sleeper;
}

namespace tarnwick {

class Pasteboarding;
class ToolStyleStore;

// Annotation mode draws marks over the picture; picture mode edits its pixels.
enum class EditorMode { marks, picture };

// The editing state of one editor window: the document, the picture under it, the tools,
// the selections, the crop being edited, the zoom and the undo history. The canvas, the bars
// and the window read and write it directly; every undoable change goes through commit(),
// and every change they must redraw for bumps `revision`. Setters signal only real changes.
//
// Main thread only.
class EditorSession : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds styleSettleDelay{400};

    // The scale is the picture's pixels per point; the session keeps at least 1 (the document's
    // pointScale keeps it as given). Without a document, an empty one of the picture's size.
    // The start tool is the one the store last stored. `pasteboard` may be null.
    EditorSession(QImage base, double scale, std::optional<AnnotationDocument> document,
                  std::optional<CaptureItem> item, ToolStyleStore& styleStore, AnnotationClipboard& clipboard,
                  Pasteboarding* pasteboard, kestrin::Sleeper& sleeper, QObject* parent = nullptr);
    ~EditorSession() override;

    // --- State ---
    const AnnotationDocument& document() const { return m_document; }
    // No undo step: live previews while dragging, typing or trying a style.
    void setDocument(AnnotationDocument document);
    const QImage& base() const { return m_base; }
    double scale() const { return m_scale; }
    const std::optional<CaptureItem>& item() const { return m_item; }
    void setItem(std::optional<CaptureItem> item);
    EditorTool tool() const { return m_tool; }
    void setTool(EditorTool tool);
    const QSet<QUuid>& selection() const { return m_selection; }
    void setSelection(QSet<QUuid> selection);
    EditorMode mode() const { return m_mode; }
    PictureTool pictureTool() const { return m_pictureTool; }
    void setPictureTool(PictureTool tool);
    std::optional<PictureTool> pictureToolBeforeEyedropper() const { return m_pictureToolBeforeEyedropper; }
    const std::optional<PictureSelection>& pictureSelection() const { return m_pictureSelection; }
    void setPictureSelection(std::optional<PictureSelection> selection);
    const std::optional<AnnotationDocument>& pictureEntry() const { return m_pictureEntry; }
    const std::optional<RGBA>& fillColor() const { return m_fillColor; }
    void setFillColor(std::optional<RGBA> color);
    Pasteboarding* pasteboard() const { return m_pasteboard; }
    const std::optional<Rect>& pendingCrop() const { return m_pendingCrop; }
    void setPendingCrop(std::optional<Rect> crop);
    CropRatio cropRatio() const { return m_cropRatio; }
    // Refits the pending crop every time, also to the ratio it has.
    void setCropRatio(CropRatio ratio);
    const std::optional<QUuid>& editingTextID() const { return m_editingTextID; }
    void setEditingTextID(std::optional<QUuid> id);
    double magnification() const { return m_magnification; }
    void setMagnification(double magnification);
    qint64 revision() const { return m_revision; }
    void bumpRevision();
    qint64 counterStart() const { return m_counterStart; }
    void setCounterStart(qint64 start);
    QUndoStack& undoStack() { return m_undoStack; }
    ToolStyleStore& styleStore() const { return m_styleStore; }
    AnnotationClipboard& clipboard() const { return m_clipboard; }
    AnnotationRenderer& renderer() { return m_renderer; }

    // Hooks the canvas and the window install; unset ones are skipped.
    std::function<void()> endTextEditing;
    std::function<void()> showStylePopover;
    std::function<void()> escapeWithNothingToCancel;
    std::function<void(const PictureNotice&)> announce;

    // --- History ---
    // The one way to make an undo step, named `name` (translated), from `from` (the document
    // before a live preview) or else the current document to `document`. A document equal to
    // where it starts makes no step and only bumps the revision.
    void commit(AnnotationDocument document, const QString& name,
                const std::optional<AnnotationDocument>& from = std::nullopt);
    // The undo and redo commands: end typing, settle a style preview as its own step, move the
    // history when it can, then historyMoved().
    void undo();
    void redo();
    void historyMoved();

    // The picture with its pixel edits, but for a pixel text being typed.
    QImage picture();
    // What the canvas lays out: the whole image while cropping, else the canvas rectangle.
    Rect displayRect() const;

    // --- Styles ---
    // A new mark of the current tool in its stored style.
    Annotation styled(Shape shape) const;
    // Pixels, for new marks of the current tool.
    double fontSize() const;
    double lineWidth() const;
    std::optional<Annotation> singleSelection() const;
    // The tool whose style the style controls edit; none when there is nothing to style.
    std::optional<EditorTool> styleTool() const;
    ToolStyle style() const;
    // Stores the changed fields for the tools of the selection and previews them on the
    // selected marks (one "Change Style" step once the changes settle).
    void setStyle(const ToolStyle& style);
    std::optional<qint64> selectedCounterNumber() const;
    void setSelectedCounterNumber(std::optional<qint64> number);
    // Shows the document now and makes it one "Change Style" step after a quiet 0.4 s.
    void previewSettling(AnnotationDocument document);
    void flushStyleChange();
    bool hasPendingStyleChange() const { return m_pendingStyle.has_value(); }

    // --- Commands on marks ---
    void deleteSelection(const QString& name);
    void copySelection();
    void paste();
    void duplicateSelection();
    void selectAll();
    void cancelCrop();
    void applyCrop();
    void resetCrop();
    void fitCropToRatio();

    // --- Picture mode ---
    void enterPicture();
    void finishPicture();
    void cancelPicture();
    void selectPicture(const std::optional<Rect>& rect);
    void selectPixelEdit(const QUuid& id);
    std::optional<Rect> pictureSelectionRect() const;
    struct SelectedText {
        QUuid id;
        PixelText text;
    };
    std::optional<SelectedText> selectedPixelText() const;
    void dropMissingPictureSelection();
    // Makes the selection a movable edit of `document`, adding a piece (or a copy) when needed.
    std::optional<QUuid> liftPictureSelection(bool copy, AnnotationDocument& document);
    void nudgePicture(double dx, double dy);
    void duplicatePicture();
    void erasePicture(const QString& name);
    // True once the selection is on the pasteboard.
    bool copyPicture();
    void pastePicture();
    void cropToPictureSelection();
    static void replace(const PixelEdit& edit, AnnotationDocument& document);

    // --- Picture tools ---
    double eraserSize() const;
    // Kept within 2 ... 200 points.
    void setEraserSize(double points);
    PixelEdit newBrush(Point at);
    PixelEdit newPixelText(Point at) const;
    void pickColor(Point at);
    PictureTextStyle pictureTextStyle() const;
    void setPictureTextStyle(PictureTextStyle style);

signals:
    void documentChanged();
    void itemChanged();
    void toolChanged();
    void selectionChanged();
    void modeChanged();
    void pictureToolChanged();
    void pictureSelectionChanged();
    void fillColorChanged();
    void pendingCropChanged();
    void cropRatioChanged();
    void editingTextIDChanged();
    void magnificationChanged();
    void revisionChanged();
    void counterStartChanged();

private:
    friend class DocumentStep;
    struct PendingStyle {
        AnnotationDocument before;
        quint64 ticket = 0;
    };

    // What a commit, an undo and a redo do to the session once the history is settled.
    void restore(AnnotationDocument document);
    void toolChanged(EditorTool previous);
    void setMode(EditorMode mode);
    void prologue();
    void restyleSelection(const ToolStyle& from, const ToolStyle& to);
    void schedulePersist();
    // Whole pixels inside the picture; nothing when that leaves no area.
    std::optional<Rect> normalized(const Rect& rect) const;
    RGBA fillColorAround(const Rect& area);
    void announceNotice(const PictureNotice& notice) const;

    AnnotationDocument m_document;
    QImage m_base;
    double m_scale;
    std::optional<CaptureItem> m_item;
    EditorTool m_tool;
    QSet<QUuid> m_selection;
    EditorMode m_mode = EditorMode::marks;
    PictureTool m_pictureTool = PictureTool::select;
    std::optional<PictureTool> m_pictureToolBeforeEyedropper;
    std::optional<PictureSelection> m_pictureSelection;
    std::optional<AnnotationDocument> m_pictureEntry;
    std::optional<RGBA> m_fillColor;
    Pasteboarding* m_pasteboard;
    std::optional<Rect> m_pendingCrop;
    CropRatio m_cropRatio = CropRatio::free;
    std::optional<QUuid> m_editingTextID;
    double m_magnification = 1;
    QUndoStack m_undoStack;
    ToolStyleStore& m_styleStore;
    AnnotationRenderer m_renderer;
    AnnotationClipboard& m_clipboard;
    kestrin::Sleeper& m_sleeper;
    qint64 m_revision = 0;
    qint64 m_counterStart = 1;
    std::optional<PendingStyle> m_pendingStyle;
    quint64 m_styleTickets = 0;
    // Shared with the delayed write, which outlives the window.
    std::shared_ptr<quint64> m_persistTickets = std::make_shared<quint64>(0);
};

} // namespace tarnwick

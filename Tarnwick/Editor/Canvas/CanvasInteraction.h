#pragma once

#include "Tarnwick/Editor/Canvas/CropGesture.h"
#include "Tarnwick/Editor/Canvas/PointerInput.h"
#include "Tarnwick/Editor/Session/EditorTool.h"
#include "Tarnwick/EditorModel/Geometry/Handle.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include <QList>
#include <QSet>
#include <QUuid>

#include <optional>
#include <variant>

namespace tarnwick {

class EditorSession;
class TextEditing;

// The mouse gestures of annotation mode: selecting, moving and resizing marks, drawing new
// ones, labels with pointers, magnifiers and the crop. Drag steps store a live preview in the
// session; each release records at most one undo step, from the document at the press.
// Points are picture pixels; tolerances the user judges on screen follow the zoom.
//
// Main thread only.
class CanvasInteraction {
public:
    // A new arrow, line, rectangle, filled rectangle, ellipse, redaction or spotlight; it is
    // put into the document only once a drag makes it large enough.
    struct Creating {
        Annotation mark;
        EditorTool tool;
        Point start;
        AnnotationDocument before;
    };
    // A pencil or highlighter stroke; its mark is in the document from the press on.
    struct Stroke {
        QUuid id;
        EditorTool tool;
        QList<Point> points;
        AnnotationDocument before;
    };
    struct Moving {
        QSet<QUuid> ids;
        Point start;
        Point last;
        AnnotationDocument before;
        // Past the drag threshold: from then on every step moves.
        bool moved = false;
    };
    // Only the lens of one magnifier moves.
    struct MovingLens {
        QUuid id;
        Point last;
        AnnotationDocument before;
    };
    struct Resizing {
        QUuid id;
        Handle handle;
        AnnotationDocument before;
    };
    // A text or counter label and the pointer dragged out of it. A text label is made only
    // once the drag goes far, or at the release.
    struct LabelDrag {
        std::optional<QUuid> id;
        bool isText = false;
        Point start;
        AnnotationDocument before;
    };
    // A new magnifier whose lens is being pulled out of its source.
    struct NewMagnifier {
        QUuid id;
        AnnotationDocument before;
    };
    using Gesture = std::variant<std::monostate, Creating, Stroke, Moving, MovingLens, Resizing, LabelDrag,
                                 NewMagnifier, CropGesture>;

    struct HandleHit {
        QUuid id;
        Handle handle;
        friend bool operator==(const HandleHit&, const HandleHit&) = default;
    };

    // Both outlive this object: the canvas owns all three.
    CanvasInteraction(EditorSession& session, TextEditing& text);

    void mouseDown(const PointerInput& input);
    void mouseDragged(const PointerInput& input);
    void mouseUp(const PointerInput& input);

    const Gesture& gesture() const { return m_gesture; }
    bool isIdle() const { return std::holds_alternative<std::monostate>(m_gesture); }
    bool isResizing() const { return std::holds_alternative<Resizing>(m_gesture); }

    // The handle of the single selected mark within reach of p; the first in the mark's
    // handle order wins.
    std::optional<HandleHit> selectedHandle(Point p) const;
    // Whether a press with the current tool takes hold of the mark rather than drawing over it.
    bool canGrab(const Annotation& mark) const;
    // A press on a mark: Shift toggles it, else it becomes the selection unless already in it.
    void select(const Annotation& mark, bool adding);
    // Starts the current tool's gesture on empty canvas.
    void startCreating(Point p);
    // The document after one drag step of the current gesture, or nothing when it does not change.
    std::optional<AnnotationDocument> dragged(Point p, bool shift, bool option);
    std::optional<AnnotationDocument> freehand(const Stroke& stroke, Point p, bool straight);
    // Keeps a new mark large enough as one step under the tool's name, else restores `before`.
    void finishMark(const QUuid& id, EditorTool tool, const AnnotationDocument& before);

    // Labels and magnifiers.
    void startLabel(Point s);
    std::optional<AnnotationDocument> dragLabel(const LabelDrag& drag, Point p, bool snap);
    void finishLabel(const LabelDrag& drag);
    void startMagnifier(Point s);
    std::optional<AnnotationDocument> dragMagnifier(const QUuid& id, Point p) const;
    // A lens left over its source after the release is put beside it.
    void placeLensIfClicked(const QUuid& id);

private:
    double tolerance(double points) const;
    void release(Gesture gesture);
    // An empty text label whose box starts 0.7 font sizes above s.
    Annotation newTextLabel(Point s) const;
    std::optional<AnnotationDocument> shaped(const Creating& creating, Point p, bool shift) const;
    std::optional<AnnotationDocument> moved(Moving moving, Point p, bool shift, bool option);
    std::optional<AnnotationDocument> movedLens(MovingLens lens, Point p);
    std::optional<AnnotationDocument> resized(const Resizing& resizing, Point p, bool shift) const;

    EditorSession& m_session;
    TextEditing& m_text;
    Gesture m_gesture;
};

} // namespace tarnwick

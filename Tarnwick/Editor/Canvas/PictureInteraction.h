#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/Editor/Canvas/PointerInput.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"

#include <QCursor>
#include <QImage>
#include <QUuid>

#include <optional>
#include <variant>

namespace tarnwick {

class EditorSession;
class TextEditing;

// The mouse gestures of picture mode, which edit the picture's own pixels: outlining an area
// and moving or copying it, erasing with a brush, placing pixel text and picking a colour.
// Drag steps store a live preview in the session; each release records at most one undo
// step, from the document at the press. Points are picture pixels.
//
// Main thread only.
class PictureInteraction {
public:
    // Drawing out an area from the press.
    struct Outlining {
        Point start;
    };
    // Dragging the selection, lifted into a pixel edit once the drag passes 3 screen points.
    struct Moving {
        Point start;
        // The whole-pixel offset already given to the edit.
        Size applied;
        AnnotationDocument before;
        // Alt: the selection stays and a copy moves.
        bool copy = false;
        bool moved = false;
    };
    // Painting the brush stroke `id`.
    struct Erasing {
        QUuid id;
        AnnotationDocument before;
    };
    using Gesture = std::variant<std::monostate, Outlining, Moving, Erasing>;

    // Both outlive this object: the canvas owns all three.
    PictureInteraction(EditorSession& session, TextEditing& text);

    void mouseDown(const PointerInput& input);
    void mouseDragged(const PointerInput& input);
    // The release's contents do not matter.
    void mouseUp(const PointerInput& input = {});

    const Gesture& gesture() const { return m_gesture; }
    bool isIdle() const { return std::holds_alternative<std::monostate>(m_gesture); }
    // The picture as it was when the running gesture began, so that the effects of the marks
    // over it hold still while its pixels change; nothing when idle.
    const std::optional<QImage>& frozenPicture() const { return m_frozenPicture; }

    // Whether the select tool would take hold of something at p: the selection or a pixel text.
    bool isOverSelection(Point p) const;
    // The current picture tool's cursor: the eraser's brush as it shows on screen, an I-beam
    // for text, else a crosshair.
    QCursor cursor() const;
    // A ring of the diameter in points, white under black so it shows on any picture: 6 points
    // for small brushes, at most 258. Drawn for screens of the pixel ratio.
    static QCursor circleCursor(double diameter, double devicePixelRatio);

    // The outlined area from s to p, in whole pixels and cut to the picture; Shift squares it.
    Rect outline(Point s, Point p, bool square) const;
    // The topmost pixel text within 3 screen points of p.
    std::optional<QUuid> textEdit(Point p) const;

private:
    void setGesture(Gesture gesture);
    void selectDown(Point p, const PointerInput& input);
    void drag(Moving moving, Point p, bool shift);
    void startErasing(Point p);
    void erase(const QUuid& id, Point p, bool straight);
    void startText(Point p);
    void show(AnnotationDocument document);

    EditorSession& m_session;
    TextEditing& m_text;
    Gesture m_gesture;
    std::optional<QImage> m_frozenPicture;
};

} // namespace tarnwick

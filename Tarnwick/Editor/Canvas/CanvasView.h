#pragma once

#include "Tarnwick/Editor/Canvas/CanvasLayout.h"
#include "Tarnwick/Editor/Canvas/GrowingStroke.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/SharedUI/MagnifierLayer.h"

#include <QAbstractScrollArea>
#include <QImage>
#include <QTimer>
#include <QSet>
#include <QTransform>
#include <QUuid>

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class CanvasInteraction;
class CanvasKeys;
class EditorSession;
class MarkTextEditor;
class PictureInteraction;
class PixelTextEditor;
class PixelTextSession;
class SessionTextEditing;
struct PointerInput;

// The canvas of an editor window: the picture with its pixel edits, the paper around it
// when marks reach beyond it, the marks, and over them the selection, handles, crop and
// picture-mode outline. It owns the zoom (0.05 to 8) and keeps a canvas smaller than the
// window centred; presses in the margins still reach the gestures. Every mouse event goes,
// in picture pixels, to the gestures of the session's mode.
//
// The picture and the marks are kept as cached layers at the current zoom: a drag repaints
// the marks only, a growing freehand stroke only around its new end, a scroll lays down the
// cached picture again. While the zoom moves the layers are shown scaled, and drawn sharp
// once it rests.
class CanvasView : public QAbstractScrollArea {
    Q_OBJECT

public:
    static constexpr double minMagnification = 0.05;
    static constexpr double maxMagnification = 8;

    explicit CanvasView(EditorSession& session, QWidget* parent = nullptr);
    ~CanvasView() override;

    EditorSession& session() const { return m_session; }
    CanvasInteraction& interaction();
    PictureInteraction& pictureInteraction();
    SessionTextEditing& markText();
    PixelTextSession& pixelText();
    // The keys and edit commands, and the boxes that type text in place.
    CanvasKeys& keys();
    MarkTextEditor& markTextEditor() const { return *m_markEditor; }
    PixelTextEditor& pixelTextEditor() const { return *m_pixelEditor; }

    // Lays the canvas out again from the session; frozen while a marks-mode gesture runs.
    void layoutCanvas();
    const std::optional<CanvasLayout>& laidOut() const { return m_laidOut; }
    // Room around the picture to grab the crop, in view points; 0 but with the crop tool.
    double margin() const;

    double magnification() const;
    // Keeps the point under `anchor` (viewport coordinates) where it is; the viewport's
    // centre without one.
    void setMagnification(double magnification, std::optional<QPointF> anchor = std::nullopt);
    // The whole canvas in the viewport, never above 100 %.
    void zoomToFit();
    // Draws the layers sharp at the current zoom now rather than once the zoom rests.
    void settleZoom();

    // Viewport coordinates and picture pixels.
    Point pixelAt(QPointF viewportPoint) const;
    QPointF viewportPoint(Point pixel) const;
    // Picture pixels to viewport coordinates.
    QTransform toViewport() const;

    // Follows the pointer over the canvas (the eyedropper's loupe); nothing when it left.
    std::function<void(std::optional<QPointF>)> pointerMoved;
    const MagnifierLayer& loupe() const { return m_loupe; }
    // Until the pointer next moves over the picture.
    void hideLoupe();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    CanvasLayout currentLayout() const;
    // The canvas's top-left corner in the viewport: centred when smaller, else scrolled.
    QPointF canvasOrigin() const;
    void updateScrollBars();
    void keepPictureInPlace(const CanvasLayout& from, const CanvasLayout& to);
    void scheduleLayout();
    // A change of the document alone repaints only where its marks changed.
    void documentChanged();
    void repaintChangedMarks();
    // The viewport's area a step of a freehand stroke growing on top changes; nothing when
    // the change is not such a step.
    std::optional<QRect> growingStrokeArea();
    void press(QMouseEvent* event, int clickCount);
    PointerInput input(QMouseEvent* event, int clickCount) const;
    bool gestureRunning() const;
    void updateCursor(QPointF viewportPoint);
    void updateLoupe(QPointF viewportPoint);

    void paintCanvasBackground(QPainter& painter, const QRectF& canvas);
    void paintPicture(QPainter& painter, const QRectF& canvas);
    void paintMarks(QPainter& painter);
    // Draws a layer made for another zoom, scaled to this one, while the zoom moves; false
    // when it cannot stand in.
    bool paintScaled(QPainter& painter, const QImage& layer, const QTransform& madeFor);
    void paintEditingPlate(QPainter& painter);
    void paintDecorations(QPainter& painter);

    EditorSession& m_session;
    std::unique_ptr<SessionTextEditing> m_markText;
    std::unique_ptr<PixelTextSession> m_pixelText;
    std::unique_ptr<MarkTextEditor> m_markEditor;
    std::unique_ptr<PixelTextEditor> m_pixelEditor;
    std::unique_ptr<CanvasInteraction> m_interaction;
    std::unique_ptr<PictureInteraction> m_picture;
    std::unique_ptr<CanvasKeys> m_keys;
    std::optional<CanvasLayout> m_laidOut;
    bool m_layoutPending = false;
    bool m_onlyDocumentChanged = false;
    // While the zoom moves, the cached layers are shown scaled; they are drawn again sharp once
    // it rests.
    QTimer m_zoomSettle;
    // Whether a layer was shown scaled since the zoom moved: only then is there anything to
    // draw sharp (the first picture of a window fitted before it showed is drawn sharp).
    bool m_drawnScaled = false;
    MagnifierLayer m_loupe;

    // The picture laid down at the current zoom and scroll, redrawn when either changes.
    struct PictureCache {
        qint64 picture = 0;
        QTransform transform;
        QSize size;
        QRectF clip;
        QImage image;
    };
    PictureCache m_pictureCache;
    // The marks at the current zoom and scroll, redrawn when the document or the view changes.
    struct MarksCache {
        std::optional<AnnotationDocument> document;
        QSet<QUuid> hidden;
        qint64 frozen = 0;
        QTransform transform;
        QSize size;
        QImage image;
    };
    MarksCache m_marksCache;
    // A freehand stroke growing on top of the marks layer: drawn step by step.
    GrowingStroke m_growingStroke;
};

} // namespace tarnwick

#pragma once

#include <QImage>
#include <QPoint>
#include <QWidget>

#include <optional>

namespace tarnwick {

class PinContentDelegate;
class RoundButton;
class TextSelectionOverlay;

// The content of a pin: the picture scaled to the pin with rounded corners, a close and an
// annotate button while the pointer is over it, and the selectable-text overlay. It turns
// the user's gestures into delegate calls: a drag moves the pin, a double-click annotates, a
// middle click closes, Ctrl+wheel or a pinch zooms, a touchpad scroll fades, keys close,
// zoom and nudge. Without a delegate every gesture is dropped.
class PinContentView : public QWidget {
    Q_OBJECT

public:
    static constexpr int buttonInset = 8;
    static constexpr int resizeMargin = 6;

    explicit PinContentView(QImage image, QWidget* parent = nullptr);

    void setDelegate(PinContentDelegate* delegate) { m_delegate = delegate; }
    void setButtonsShown(bool shown);
    bool buttonsShown() const;
    qreal cornerRadius() const;

    const QImage& image() const { return m_image; }
    TextSelectionOverlay& textOverlay() const { return *m_overlay; }
    RoundButton& closeButton() const { return *m_closeButton; }
    RoundButton& editButton() const { return *m_editButton; }

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    bool onEdge(QPointF position) const;
    // The picture as the view shows it: smaller pictures scaled once per size, in the
    // screen's pixel format, instead of on every paint.
    const QImage& shownPicture();
    // Whether the key is one of the pin's; then the delegate, if any, is told.
    bool handleKey(const QKeyEvent& event);

    QImage m_image;
    // The picture scaled to the view's pixels while the view is smaller than it; else null.
    QImage m_scaled;
    PinContentDelegate* m_delegate = nullptr;
    TextSelectionOverlay* m_overlay;
    RoundButton* m_closeButton;
    RoundButton* m_editButton;
    // The pointer's global position at the last step of a drag.
    std::optional<QPointF> m_dragFrom;
};

} // namespace tarnwick

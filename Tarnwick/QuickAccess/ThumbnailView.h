#pragma once

#include "Tarnwick/QuickAccess/ThumbnailViewDelegate.h"

#include <QImage>
#include <QPixmap>
#include <QPoint>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace tarnwick {

class ThumbnailControls;

// The content of one thumbnail card: the picture, a play badge for a recording and, under
// the pointer, the buttons. Presses, double-clicks, drags, swipes, hovering and the context
// menu go to the delegate, held weakly; without one they are dropped.
class ThumbnailView : public QWidget {
    Q_OBJECT

public:
    // Travel past which a swipe counts; press movement past which a drag starts.
    static constexpr double swipeThreshold = 60;
    static constexpr double dragThreshold = 4;

    ThumbnailView(const std::optional<QImage>& image, QSize size, QWidget* parent = nullptr);

    void setDelegate(std::weak_ptr<ThumbnailViewDelegate> delegate) { m_delegate = std::move(delegate); }
    // A duration marks a recording.
    void configure(bool isSaved, std::optional<double> duration, bool inHistory = true);
    // The picture changed.
    void showImage(const std::optional<QImage>& image);

    // "▶ m:ss", whole minutes without an hours field; none for a duration that is no number.
    static std::optional<QString> badgeText(double seconds);

    ThumbnailControls* controls() const { return m_controls; }
    QLabel* badge() const { return m_badge; }
    const QPixmap& image() const { return m_image; }
    bool isRecording() const { return m_isVideo; }
    bool isSaved() const { return m_isSaved; }
    bool hasPressPoint() const { return m_mouseDownPoint.has_value(); }

    // For the accessibility interface: the actions' names and running one by index.
    QStringList accessibleActions() const;
    void runAccessibleAction(const QString& name);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::shared_ptr<ThumbnailViewDelegate> delegate() const { return m_delegate.lock(); }
    void judgeSwipe();
    void connectButtons();

    std::weak_ptr<ThumbnailViewDelegate> m_delegate;
    QPixmap m_image;
    QLabel* m_badge;
    ThumbnailControls* m_controls;
    std::optional<QPoint> m_mouseDownPoint;
    double m_swipeDistance = 0;
    double m_swipeDown = 0;
    // X11 touchpads report no gesture phases: a pause ends the gesture.
    QTimer m_swipeQuiet;
    // Alt as it was when the Copy button was pressed.
    bool m_copyWithAlt = false;
    bool m_isVideo = false;
    bool m_isSaved = false;
};

} // namespace tarnwick

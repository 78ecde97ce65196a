#pragma once

#include <QAbstractNativeEventFilter>
#include <QList>
#include <QPointer>

#include <xcb/xcb.h>

class QWidget;

namespace kestrin {

// Keeps the window manager's frame around a click-through window as transparent for input
// as the window itself. A reparenting window manager (openbox) gives its frame an input
// shape of its own and gives it back after every resize, which would catch the clicks
// meant for the windows below. Made for a window already framed, it clears the frames at once.
class FramePassThrough : public QAbstractNativeEventFilter {
public:
    explicit FramePassThrough(QWidget& window);
    ~FramePassThrough() override;
    FramePassThrough(const FramePassThrough&) = delete;
    FramePassThrough& operator=(const FramePassThrough&) = delete;

    // Gives the frames their input back (a window that takes clicks again).
    void release();

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    xcb_window_t window() const;
    void followFrames();

    QPointer<QWidget> m_window;
    QList<xcb_window_t> m_frames;  // the window's ancestors below the root
    uint8_t m_shapeEvent = 0;
};

} // namespace kestrin

#pragma once

#include <QByteArray>
#include <QRect>

#include <xcb/xcb.h>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

class QThread;

namespace tarnwick::testing {

// A window of the test's own (no frame from the window manager) that shows a counter of
// hundredths of a second since it appeared, in Gray code as 16 large black or white blocks
// (4 by 4, lowest bit top-left): readable from a compressed movie. It repaints every few
// milliseconds from a thread and connection of its own.
class CounterWindow {
public:
    static constexpr int columns = 4;
    static constexpr int rows = 4;
    static constexpr qint64 tick = 10'000;  // host microseconds per count

    explicit CounterWindow(QRect rect, const QByteArray& displayName = {});
    ~CounterWindow();

    xcb_window_t window() const { return m_window; }
    // Host time of count 0.
    qint64 origin() const { return m_origin; }
    bool isShowing() const { return m_window != XCB_WINDOW_NONE; }

    // The count one picture (gray, width x height bytes) shows; nothing when a block is
    // neither clearly black nor clearly white.
    static std::optional<int> read(const QByteArray& gray, int width, int height);
    // The counts of every picture of a movie's video track, in order (unreadable ones left out).
    static std::vector<int> counts(const QString& moviePath, int width, int height);

private:
    void paint(quint32 count);

    QRect m_rect;
    QByteArray m_displayName;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_window = XCB_WINDOW_NONE;
    xcb_gcontext_t m_black = 0;
    xcb_gcontext_t m_white = 0;
    qint64 m_origin = 0;
    std::atomic<bool> m_running{true};
    std::unique_ptr<QThread> m_thread;
};

} // namespace tarnwick::testing

#pragma once

#include <QObject>
#include <QPointer>
#include <QRect>
#include <QTimer>

#include <xcb/xcb.h>

#include <memory>

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

// Shows a hidden panel once where no screen is, so that its first show costs the next
// selection nothing: the X server reads the backing store's shared memory for the first
// time (tens of milliseconds for a screen-sized panel) and maps the window now. The panel
// is redirected (Composite) while it is up, or the server would clip the drawing away and
// read nothing; it then goes back where it was, hidden. Main thread.
class OffscreenShow final : public QObject {
    Q_OBJECT

public:
    // How long the server is given to expose the panel before it is put back regardless.
    static constexpr int limitMs = 2000;

    // Shows the panel off the screen; nothing when the display cannot redirect windows.
    static std::unique_ptr<OffscreenShow> start(kestrin::FloatingPanel& panel);
    // Puts the panel back if that has not happened yet.
    ~OffscreenShow() override;

    // Hides the panel where it was and ends the redirection; only the first call counts.
    void finish();
    bool isFinished() const { return m_finished; }

signals:
    // The panel is hidden where it was again.
    void finished();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OffscreenShow(kestrin::FloatingPanel& panel, xcb_window_t window);

    QPointer<kestrin::FloatingPanel> m_panel;
    // What paints the panel: the panel, or the content that covers it.
    QPointer<QWidget> m_painted;
    xcb_window_t m_window;
    QRect m_home;
    QTimer m_limit;
    bool m_finished = false;
};

} // namespace tarnwick

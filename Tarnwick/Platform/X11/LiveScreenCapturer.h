#pragma once

#include "KestrinKit/KestrinDiagnostics/PlatformError.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/X11/ImageGrabber.h"
#include "Tarnwick/Platform/X11/InputActivity.h"
#include "Tarnwick/Platform/X11/ScreenCapturing.h"

#include <QRect>

#include <chrono>
#include <optional>

namespace tarnwick {

class ScreenLayout;
class XcbConnection;

// Still capture on X11: displays and areas from the root window (MIT-SHM), windows through
// XComposite so that what covers them does not matter, the cursor through XFixes.
class LiveScreenCapturer : public ScreenCapturing {
public:
    // Without a compositor a window's clients are asked to draw all of it again once it is
    // redirected; its picture is taken when their drawing has been quiet for quietTime, or
    // at the latest after settleLimit (a client that does not repaint).
    static constexpr std::chrono::milliseconds quietTime{20};
    static constexpr std::chrono::milliseconds settleLimit{500};

    explicit LiveScreenCapturer(XcbConnection& x);
    ~LiveScreenCapturer() override;

    QCoro::Task<CaptureResult<QList<DisplaySnapshot>>> captureDisplays(QList<DisplayInfo> displays,
                                                                       bool showsCursor) override;
    // One snapshot of each taken: its segment, filled once by both sides, waits for the next
    // selection once the snapshot is let go.
    QList<DisplaySnapshot> prepareDisplays(const QList<DisplayInfo>& displays) override;
    // A segment for each display's next snapshot, given its memory by both sides, this one's
    // on a pool thread, unless one waits already (ImageGrabber::readyAhead). Nothing is awaited.
    void readyDisplays(const QList<DisplayInfo>& displays) override;
    // The idle segments' memory goes (ShmImagePool::rest).
    void restDisplays() override;
    // Done by the first grab once its request is out (ImageGrabber::setMeanwhile).
    void whileNextSnapshotsAreRead(std::function<void()> work) override;
    QCoro::Task<CaptureResult<WindowCapture>> captureWindow(quint32 windowID) override;
    // Our panels hidden until the screen below shows again (OwnWindowsAside).
    QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> ownPanelsAside(QList<GlobalRect> areas) override;
    // Until the screen over the area has been still for a while (OwnWindowsAside::gone).
    QCoro::Task<bool> ownWindowsGone(QList<quint32> windows, GlobalRect area, DisplayInfo display) override;
    // Frames driven by XDamage and read with MIT-SHM (RootAreaSource).
    CaptureResult<std::unique_ptr<AreaCapturing>> areaCapture(const GlobalRect& rect,
                                                              const DisplayInfo& display) override;
    // The root pixels of an area of a display; nothing when it covers no whole pixel of it.
    static std::optional<QRect> areaRootRect(const GlobalRect& rect, const DisplayInfo& display,
                                             const ScreenLayout& layout);

    // The one mapping of X errors onto CaptureError: an access the server refused is
    // permissionDenied, everything else captureFailed with the error's log text.
    static CaptureError mapped(const kestrin::PlatformError& error);
    // The window's outermost ancestor below the root: its window manager's frame, or itself.
    static std::optional<xcb_window_t> topLevel(const XcbConnection& x, xcb_window_t window);
    // Mapped with all its ancestors; false for a window that is gone.
    static bool viewable(const XcbConnection& x, xcb_window_t window);
    // In root pixels, border included.
    static std::optional<QRect> outerRect(const XcbConnection& x, xcb_window_t window);
    // The very image when it has that size; otherwise redrawn to fill it.
    static QImage fitted(const QImage& image, int width, int height);

private:
    struct Shot {
        QImage image;
        QRect area;  // the root pixels it shows
    };

    void ready(const QList<DisplayInfo>& displays, ImageGrabber::Readying when);
    CaptureResult<QList<DisplaySnapshot>> snapshots(const QList<DisplayInfo>& displays, bool showsCursor);
    CaptureResult<Shot> screenImage(const DisplayInfo& display, const ScreenLayout& layout);
    CaptureResult<Shot> filterImage(const DisplayInfo& display, const ScreenLayout& layout);
    Result<QImage, kestrin::PlatformError> grabRoot(const QRect& rect);
    QCoro::Task<std::optional<QImage>> composited(xcb_window_t topLevel, QRect outer);

    XcbConnection& m_x;
    AppLog m_log{LogCategory::capture};
    ImageGrabber m_grabber;
    InputActivity m_activity;
};

} // namespace tarnwick

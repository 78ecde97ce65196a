#pragma once

#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Platform/X11/AreaCapturing.h"
#include "Tarnwick/Platform/X11/DisplaySnapshot.h"
#include "Tarnwick/Platform/Result.h"

#include <QImage>
#include <QList>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace kestrin {
class PanelsAside;
}

namespace tarnwick {

// A window captured by itself.
struct WindowCapture {
    QImage image;
    double scale = 1;  // pixels per point
};

// Still pictures of the screen. Main thread; each call suspends the calling task while the
// pictures are taken.
class ScreenCapturing {
public:
    virtual ~ScreenCapturing() = default;

    // One snapshot per display, in the order given; the first failure ends the call.
    virtual QCoro::Task<CaptureResult<QList<DisplaySnapshot>>> captureDisplays(QList<DisplayInfo> displays,
                                                                               bool showsCursor) = 0;
    // Readies what taking those displays needs, so that the first snapshots after launch are
    // as quick as later ones; the memory stays for them. Answers the snapshots it took, if
    // any: their memory waits for the next ones once they are let go.
    virtual QList<DisplaySnapshot> prepareDisplays(const QList<DisplayInfo>& displays)
    {
        Q_UNUSED(displays)
        return {};
    }
    // Readies a segment for each display's next snapshot, so that the snapshots after a
    // picture that stays in use (an editor, a pin) are as quick as any; the memory stays for
    // them. Quick: nothing of it is awaited.
    virtual void readyDisplays(const QList<DisplayInfo>& displays) { Q_UNUSED(displays) }
    // Gives the memory readied for the next snapshots back to the system, at rest; the next
    // snapshot makes it again. Quick.
    virtual void restDisplays() {}
    // Work for this thread while the next captureDisplays waits for the server to read the
    // screen, which after a rest is mostly the server's page faults: done once, before that
    // call answers. Here it is done at once.
    virtual void whileNextSnapshotsAreRead(std::function<void()> work)
    {
        if (work)
            work();
    }
    // Sets aside our own panels that meet any of the areas (global points) and answers once
    // the screen shows what they covered; they come back when the answer is let go. Nothing
    // to let go when the pictures never show our windows.
    virtual QCoro::Task<std::unique_ptr<kestrin::PanelsAside>> ownPanelsAside(QList<GlobalRect> areas) = 0;
    // Waits until our windows (X ids, already told to hide) have left the screen over an
    // area (global points of the display): the server has taken them off, what lay below
    // has repainted and a compositor has faded them out. False when the screen there did not
    // settle in time. Here it answers at once: the pictures never show our windows.
    virtual QCoro::Task<bool> ownWindowsGone(QList<quint32> windows, GlobalRect area, DisplayInfo display)
    {
        Q_UNUSED(windows)
        Q_UNUSED(area)
        Q_UNUSED(display)
        co_return true;
    }
    // The window alone, by its id (WindowInfo::id).
    virtual QCoro::Task<CaptureResult<WindowCapture>> captureWindow(quint32 windowID) = 0;
    // A live stream of an area (global points) of the display, not yet started; fails with
    // displayNotFound when the area covers no whole pixel of the display.
    virtual CaptureResult<std::unique_ptr<AreaCapturing>> areaCapture(const GlobalRect& rect,
                                                                      const DisplayInfo& display) = 0;
};

} // namespace tarnwick

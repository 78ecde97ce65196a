/*
 * Ties one capture's lifetime to a single coroutine. run() sets our own panels aside, opens the
 * stream, then keeps the click counter, the session and the windows as its locals until the
 * session ends, while the controller only points at them. step() wraps run() for the coordinator,
 * and resize() swaps the stream under the session until the capture has started.
 */
#include "Tarnwick/Scrolling/ScrollingCaptureController.h"

#include "KestrinKit/KestrinSystem/PanelsAside.h"
#include "Tarnwick/Platform/X11/ScreenCapturing.h"
#include "Tarnwick/Platform/X11/ScrollEvents.h"
#include "Tarnwick/Scrolling/OwnScrolls.h"
#include "Tarnwick/Scrolling/ScrollingSession.h"
#include "Tarnwick/Scrolling/ScrollingWindows.h"
#include "Tarnwick/SharedUI/Feedback.h"

#include <QCoreApplication>

#include <cmath>

namespace tarnwick {

namespace {

// Clears the running flag and the pointers on every way out of run().
struct Running {
    // References, so that the destructor resets the controller's own members and not copies.
    bool& running;
    ScrollingWindows*& windows;
    ~Running()
    {
        running = false;
        windows = nullptr;
    }
};

} // namespace

ScrollingCaptureController::ScrollingCaptureController(ScreenCapturing& capturer, ScrollPosting& scroller,
                                                       XcbConnection& x)
    : m_capturer(capturer), m_scroller(scroller), m_x(x)
{
}

ScrollingCaptureController::~ScrollingCaptureController() = default;

ScrollingSession* ScrollingCaptureController::session() const
{
    return m_session;
}

CaptureCoordinator::ScrollingStep ScrollingCaptureController::step()
{
    return [this](GlobalRect rect, DisplayInfo display) { return run(rect, display); };
}

QCoro::Task<std::optional<CaptureCoordinator::ScrollingResult>> ScrollingCaptureController::run(GlobalRect rect,
                                                                                               DisplayInfo display)
{
    // A second call leaves before Running is made, so it cannot clear the flag of the capture
    // already open.
    if (m_running)
        co_return std::nullopt;
    m_running = true;
    Running running{m_running, m_windows};
    // X11 streams the area as shown: our pins, cards and toasts on its display stay away
    // until the capture ends, however it ends (the area never leaves the display).
    auto settingAside = m_capturer.ownPanelsAside({display.frame});
    const std::unique_ptr<kestrin::PanelsAside> aside = co_await settingAside;
    auto area = m_capturer.areaCapture(rect, display);
    if (!area) {
        Feedback::failed(QStringLiteral("Scrolling capture"), area.error(), m_log,
                         QCoreApplication::translate("Tarnwick_Scrolling", "Could not capture the area"));
        co_return std::nullopt;
    }
    // The session keeps a reference to this wrapper, so it is declared first and destroyed after
    // it.
    OwnScrolls ownScrolls(m_scroller, ScrollEvents(m_x).xtestDevices());
    ScrollingSession session(std::move(area).value(), rect, ownScrolls);
    ScrollingWindows windows(session, rect, display, m_x, ownScrolls);
    m_session = &session;
    m_windows = &windows;
    // The area really being captured; the windows snap back to it when a resize is refused.
    GlobalRect current = rect;
    // The captured locals live in the coroutine's frame, which stays alive across every co_await
    // below.
    windows.onResize = [this, &session, &windows, &current, display](const GlobalRect& wanted) {
        if (resize(session, wanted, display))
            current = wanted;
        else
            windows.move(current);
    };
    windows.show();
    emit shown();
    // No frame is pulled until the bar has been drawn, as session.run() is called only after this
    // wait.
    auto drawing = windows.barDrawn();
    co_await drawing;
    auto stitching = session.run();
    const std::optional<QImage> image = co_await stitching;
    windows.close();
    if (!image)
        co_return std::nullopt;
    m_log.info(QStringLiteral("Scrolling capture: %1\u00d7%2%3")
                   .arg(image->width())
                   .arg(image->height())
                   .arg(session.copiesOnly() ? QStringLiteral(", copied") : QString()));
    CaptureCoordinator::ScrollingResult result{*image, std::nullopt};
    if (session.copiesOnly())
        result.followUp = CaptureFollowUp::copy;
    co_return result;
}

bool ScrollingCaptureController::resize(ScrollingSession& session, const GlobalRect& rect, const DisplayInfo& display)
{
    // Checked before opening a stream that the session would refuse anyway.
    if (session.hasStarted())
        return false;
    // The new stream is opened first: if that fails, the session still has its old one and the
    // caller moves the windows back.
    auto area = m_capturer.areaCapture(rect, display);
    if (!area)
        return false;
    if (!session.resize(std::move(area).value(), rect))
        return false;
    m_log.info(QStringLiteral("Scrolling capture: area changed to %1\u00d7%2")
                   .arg(qint64(std::trunc(rect.width())))
                   .arg(qint64(std::trunc(rect.height()))));
    return true;
}

} // namespace tarnwick

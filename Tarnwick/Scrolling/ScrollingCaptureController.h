#pragma once

#include "Tarnwick/CaptureUI/CaptureCoordinator.h"
#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Platform/System/AppLog.h"
#include "Tarnwick/Platform/X11/ScrollPosting.h"

#include <QObject>
#include <QPointer>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tarnwick {

class ScreenCapturing;
class ScrollingSession;
class ScrollingWindows;
class XcbConnection;

// Runs one scrolling capture from a selected area to the stitched image: opens the live
// stream of the area, shows the panels around it, lets the session run and answers the
// image with the follow-up its ending chose (copy after copy-and-finish). Made once by
// the router and kept. Main thread.
class ScrollingCaptureController final : public QObject {
    Q_OBJECT

public:
    // scroller: posts the synthetic scrolls (LiveScrollPosting); x: the connection whose
    // raw key and wheel events the capture watches.
    ScrollingCaptureController(ScreenCapturing& capturer, ScrollPosting& scroller, XcbConnection& x);
    ~ScrollingCaptureController() override;

    // Nothing when another capture is open, the area cannot be streamed, the user
    // cancelled or nothing was stitched.
    QCoro::Task<std::optional<CaptureCoordinator::ScrollingResult>> run(GlobalRect rect, DisplayInfo display);
    // The coordinator's scrolling step: coordinator.setScrollingStep(controller.step()).
    CaptureCoordinator::ScrollingStep step();

    bool isRunning() const { return m_running; }
    ScrollingSession* session() const;
    ScrollingWindows* windows() const { return m_windows; }

signals:
    // The session and its windows are up.
    void shown();

private:
    bool resize(ScrollingSession& session, const GlobalRect& rect, const DisplayInfo& display);

    ScreenCapturing& m_capturer;
    ScrollPosting& m_scroller;
    XcbConnection& m_x;
    bool m_running = false;
    QPointer<ScrollingSession> m_session;
    ScrollingWindows* m_windows = nullptr;
    AppLog m_log{LogCategory::capture};
};

} // namespace tarnwick

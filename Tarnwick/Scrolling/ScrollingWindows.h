#pragma once

#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/Core/Geometry/GlobalRect.h"
#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/Scrolling/ScrollingKeys.h"

#include <QPointer>
#include <QRect>

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace kestrin {
class FloatingPanel;
class Toast;
}

namespace tarnwick {

class AreaDimming;
class AreaHandles;
class OwnScrolls;
class RawInputWatch;
class ScrollingBar;
class ScrollingSession;
class XcbConnection;

// The panels around the area of one scrolling capture (dimming, corner handles, the bar
// and the preview) and the watch on keys and wheel for the session. X11 captures the
// screen as shown, so none of them ever covers the area: the dimming has a hole there,
// the handles sit outside the corners, the bar goes below or above, the preview beside
// it or nowhere. Global points; main thread.
class ScrollingWindows {
public:
    static constexpr double barGap = 6;
    static constexpr double screenMargin = 8;
    static constexpr double previewWidth = 196;
    static constexpr double previewGap = 14;
    static constexpr std::chrono::milliseconds barDrawnLimit{5000};

    ScrollingWindows(ScrollingSession& session, const GlobalRect& rect, const DisplayInfo& display,
                     XcbConnection& x, OwnScrolls& ownScrolls);
    ~ScrollingWindows();
    ScrollingWindows(const ScrollingWindows&) = delete;
    ScrollingWindows& operator=(const ScrollingWindows&) = delete;

    void show();
    // Once the bar is on the screen when it lies inside the area: X11 streams the area as
    // shown, so the bar is in every frame, and the first one must have it too. At once when
    // the bar is outside the area; after barDrawnLimit when it is never drawn (a busy machine
    // can take over a second to draw it).
    QCoro::Task<> barDrawn();
    void close();
    // Moves the hole, the handles, the bar and the preview to an area.
    void move(const GlobalRect& rect);

    // Called with the area when the user lets go of a dragged handle.
    std::function<void(const GlobalRect&)> onResize;

    // The bar's top-left: below the area, else above it; inside the area's bottom only
    // when the screen has room for neither.
    static GlobalPoint barOrigin(const GlobalRect& area, Size bar, const GlobalRect& visible);
    // A notice's top-left, out of the area and the bar: below both, else above both, else
    // beside the area level with the bar; nothing when the screen has no room.
    static std::optional<GlobalPoint> noticeOrigin(const GlobalRect& area, const GlobalRect& bar, Size notice,
                                    const GlobalRect& visible);
    // The preview's frame beside the area; nothing when neither side has room for it.
    static std::optional<GlobalRect> previewFrame(const GlobalRect& area, const GlobalRect& visible);

    // The bar has been brought to the front for the keyboard (or the window manager refused).
    bool hasActivated() const { return m_activation && m_activation->isReady(); }

    kestrin::FloatingPanel& dimmingPanel() const { return *m_frame; }
    kestrin::FloatingPanel& barPanel() const { return *m_controls; }
    kestrin::FloatingPanel& previewPanel() const { return *m_preview; }
    AreaHandles& handles() const { return *m_handles; }
    ScrollingBar& bar() const { return *m_bar; }

private:
    void place(const GlobalRect& area);
    void applyHole(const GlobalRect& area);
    void key(quint32 keycode, bool pressed);

    QPointer<ScrollingSession> m_session;
    XcbConnection& m_x;
    OwnScrolls& m_ownScrolls;
    GlobalRect m_screen;
    GlobalRect m_whole;
    std::unique_ptr<kestrin::FloatingPanel> m_frame;
    std::unique_ptr<kestrin::FloatingPanel> m_controls;
    std::unique_ptr<kestrin::FloatingPanel> m_preview;
    std::unique_ptr<AreaHandles> m_handles;
    AreaDimming* m_dimming = nullptr;
    ScrollingBar* m_bar = nullptr;
    bool m_previewFits = false;
    bool m_shown = false;
    ScrollingKeys m_keys;
    std::unique_ptr<RawInputWatch> m_watch;
    std::optional<QCoro::Task<>> m_activation;
    // The session's latest notice shown beside the bar, part of the capture until it ends.
    std::weak_ptr<const kestrin::Toast> m_notice;
};

} // namespace tarnwick

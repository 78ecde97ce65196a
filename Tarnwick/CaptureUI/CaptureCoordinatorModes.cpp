// The capture modes of CaptureCoordinator: how each mode takes its picture.
#include "Tarnwick/CaptureUI/CaptureCoordinator.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/PanelsAside.h"
#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/CaptureUI/PendingAnswer.h"
#include "Tarnwick/Core/Geometry/CoordinateSpace.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/Core/Geometry/PreviousArea.h"
#include "Tarnwick/Desktop/DesktopIconHiding.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/X11/DisplayProviding.h"
#include "Tarnwick/Platform/X11/ScreenCapturing.h"
#include "Tarnwick/Platform/X11/WindowListing.h"

#include <QDateTime>
#include <QElapsedTimer>

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// Empty text becomes no value, so a window without a title or application name is recorded as
// having none, not as having an empty one.
std::optional<QString> nonEmpty(const QString& text)
{
    return text.isEmpty() ? std::nullopt : std::optional(text);
}

// One frame per display, in the order given. The whole list goes to ownPanelsAside(), so our
// panels are set aside on every display it names, not just the one captured.
QList<GlobalRect> frames(const QList<DisplayInfo>& displays)
{
    QList<GlobalRect> result;
    for (const DisplayInfo& display : displays)
        result.append(display.frame);
    return result;
}

// Decides which display a window counts as being on when it spans two. A frame running from x =
// 1800 to x = 2200 has its centre at 2000, so with displays meeting at 1920 it belongs to the
// right-hand one.
GlobalPoint centre(const GlobalRect& rect)
{
    return {rect.midX(), rect.midY()};
}

// The rectangle's pixels out of a display's snapshot.
CaptureResult<QImage> cut(const DisplaySnapshot& snapshot, const GlobalRect& rect)
{
    // The rectangle is in global coordinates and the snapshot in its own display's pixels, so the
    // conversion must use the display stored with the snapshot. A rectangle that converts to
    // nothing ends as processingFailed, as does a failed crop below.
    const auto pixels = CoordinateSpace::pixelRect(rect, snapshot.display);
    if (!pixels)
        return CaptureError::processingFailed();
    std::optional<QImage> cropped = ImageProcessing::crop(snapshot.image, *pixels);
    if (!cropped)
        return CaptureError::processingFailed();
    return std::move(*cropped);
}

// The result can be shorter than the list of panels: null entries and panels without a native
// window are left out, so positions in the two lists do not correspond.
QList<quint32> windowIds(const QList<kestrin::FloatingPanel*>& panels)
{
    QList<quint32> ids;
    for (const kestrin::FloatingPanel* panel : panels) {
        // internalWinId() is 0 for a widget that has no native window yet, whereas winId() would
        // create one just by being asked.
        if (panel && panel->internalWinId())
            ids.append(quint32(panel->internalWinId()));
    }
    return ids;
}

// Shared by the area modes. There is no window title to record, the time is that of this call in
// UTC, and rect stays in global coordinates while the image is in pixels.
CapturedImage areaImage(QImage image, const DisplayInfo& display, CaptureMode mode, std::optional<QString> appName,
                        const GlobalRect& rect)
{
    return {std::move(image), display.scale, mode, std::move(appName), std::nullopt,
            QDateTime::currentDateTimeUtc(), display.id, rect};
}

} // namespace

// Keeps three outcomes apart for run(): an error, which is logged and shown; an empty optional,
// which ends the capture silently (a cancelled selection or countdown); and a picture, which goes
// on to deliver().
QCoro::Task<CaptureCoordinator::Step> CaptureCoordinator::capture(CaptureMode mode, bool opensEditor)
{
    if (mode == CaptureMode::scrolling) {
        auto scrolling = scroll(m_services.windows().frontmostAppName());
        co_return co_await scrolling;
    }
    auto taking = still(mode, opensEditor);
    StillStep image = co_await taking;
    if (!image)
        co_return image.error();
    if (!image.value())
        co_return std::optional<Taken>();
    // A still picture brings no follow-up of its own, so deliver() falls back to the one
    // requested.
    co_return std::optional(Taken{std::move(*image.value()), std::nullopt});
}

// Lets the user pick an area, then hands that area to the hook set by setScrollingStep(). The
// application name comes in as an argument because it has to be read before the overlay is up.
QCoro::Task<CaptureCoordinator::Step> CaptureCoordinator::scroll(std::optional<QString> appName)
{
    // Without a scrolling capture there is nothing to offer: no overlay is put up for it.
    const ScrollingStep step = m_scrollingStep;
    // The local copy of the hook keeps the callable alive across the waits below, even if
    // setScrollingStep() replaces the member meanwhile. An empty std::function would throw when
    // called, hence the check.
    if (!step) {
        m_log.debug(QStringLiteral("Scrolling capture is not available"));
        co_return std::optional<Taken>();
    }
    const QList<DisplayInfo> displays = m_services.displays().displaysCursorFirst();
    auto settingAside = m_services.capturer().ownPanelsAside(frames(displays));
    std::unique_ptr<kestrin::PanelsAside> aside = co_await settingAside;
    // The hook reads the live screen, so the overlay must have left the chosen area before pick()
    // returns.
    auto picking = pick(OverlayMode::area, displays, false, OverlayExit::offTheScreen);
    const CaptureResult<OverlayResult> picked = co_await picking;
    if (!picked)
        co_return picked.error();
    // Null when the user cancelled; the capture then ends without a message.
    const OverlayResult::Area* area = picked.value().asArea();
    if (!area)
        co_return std::optional<Taken>();
    const GlobalRect rect = area->rect;
    const DisplayInfo display = area->snapshot.display;
    // The scrolling capture sets our panels aside for itself as it starts; those it wants
    // pass to it here without coming back in between.
    auto scrolling = step(rect, display);
    // Must come after the call to step() and before the wait. Released earlier, our panels could
    // return before the hook has claimed them; released after the wait, all of them would stay
    // away for the whole scrolling capture.
    aside.reset();
    std::optional<ScrollingResult> scrolled = co_await scrolling;
    if (!scrolled)
        co_return std::optional<Taken>();
    // rect is the area chosen on the overlay, not the extent of the stitched image.
    CapturedImage image{std::move(scrolled->image), display.scale, CaptureMode::scrolling, std::move(appName),
                        std::nullopt, QDateTime::currentDateTimeUtc(), display.id, rect};
    // A follow-up chosen at the end of the scrolling replaces the requested one in deliver().
    co_return std::optional(Taken{std::move(image), scrolled->followUp});
}

// Prepares the screen around stillImage(): first our panels are set aside, then the desktop icons
// are covered if asked, then the picture is taken, and the cover goes before the panels return.
// The panels come back last because aside is a local that lives until the end of the function.
QCoro::Task<CaptureCoordinator::StillStep> CaptureCoordinator::still(CaptureMode mode, bool opensEditor)
{
    std::optional<QString> appName = m_services.windows().frontmostAppName();
    // X11 captures the screen as shown: our pins, cards and toasts leave it before the
    // overlay freezes the displays, and come back once the picture is taken.
    auto settingAside = m_services.capturer().ownPanelsAside(frames(m_services.displays().displays()));
    const std::unique_ptr<kestrin::PanelsAside> aside = co_await settingAside;
    DesktopIconHiding& desktop = m_services.desktop();
    const HistorySettings history = m_settings.history();
    // When the icons are already hidden this is false, so the show() below does not undo a state
    // this capture did not create. Window mode goes without the cover.
    const bool covers = history.hideDesktopIcons && !desktop.isHidden() && mode != CaptureMode::window;
    if (covers) {
        desktop.cover(history);
        // Without this pause the displays could be read before the cover is on the screen, and the
        // icons would be in the picture.
        auto settling = m_prompts.sleep(coverDelay);
        co_await settling;
    }
    auto taking = stillImage(mode, opensEditor, std::move(appName));
    // Failures and cancellations arrive as values, so both still reach the removal of the cover.
    StillStep image = co_await taking;
    // Down again before delivery, whatever the step gave; a cover the user raised stays.
    if (covers)
        desktop.show();
    co_return image;
}

// Sends each mode to its own step. The switch has no default, so the compiler can point out a mode
// added later without a case.
QCoro::Task<CaptureCoordinator::StillStep> CaptureCoordinator::stillImage(CaptureMode mode, bool opensEditor,
                                                                          std::optional<QString> appName)
{
    switch (mode) {
    case CaptureMode::fullscreen: {
        auto taking = captureFullscreen(std::move(appName));
        CaptureResult<CapturedImage> image = co_await taking;
        if (!image)
            co_return image.error();
        // A full-screen capture has no selection to cancel, so it yields a picture or an error;
        // wrapping it gives it the same type as the other modes.
        co_return std::optional(std::move(image).value());
    }
    case CaptureMode::previousArea: {
        auto taking = capturePreviousArea(std::move(appName), opensEditor);
        co_return co_await taking;
    }
    case CaptureMode::area:
    case CaptureMode::window:
    case CaptureMode::timedArea: {
        // The mode is passed on, since select() needs it for the kind of overlay and the later
        // steps need it for the countdown.
        auto selecting = select(mode, opensEditor, std::move(appName));
        co_return co_await selecting;
    }
    // capture() handles scrolling before it gets here; the case only completes the switch.
    case CaptureMode::scrolling:
        break;
    }
    co_return std::optional<CapturedImage>();
}

QCoro::Task<CaptureResult<CapturedImage>> CaptureCoordinator::captureFullscreen(std::optional<QString> appName)
{
    const DisplayProviding& provider = m_services.displays();
    const std::optional<GlobalPoint> cursor = provider.cursorLocation();
    const QList<DisplayInfo> displays = provider.displays();
    // The display under the pointer is preferred. An unknown pointer, or one on no display, falls
    // back to the first in the list, and only an empty list is an error.
    std::optional<DisplayInfo> display = cursor ? CoordinateSpace::display(*cursor, displays) : std::nullopt;
    if (!display && !displays.isEmpty())
        display = displays.first();
    if (!display)
        co_return CaptureError::displayNotFound();
    auto snapshotting = snapshot(*display);
    const CaptureResult<DisplaySnapshot> snapshot = co_await snapshotting;
    if (!snapshot)
        co_return snapshot.error();
    QImage image = snapshot->image;
    GlobalRect sourceRect = display->frame;
    // The window list is asked for last, so it is read only when the setting is on and the display
    // has a notch.
    if (m_settings.screenshot().cropNotch && display->notchHeight > 0 && isFullScreenApp(*display)) {
        // The recorded rectangle is narrowed together with the image, so that the two keep
        // describing the same part of the display.
        sourceRect = display->frameBelowNotch();
        CaptureResult<QImage> belowNotch = cut(snapshot.value(), sourceRect);
        if (!belowNotch)
            co_return belowNotch.error();
        image = std::move(belowNotch).value();
    }
    co_return CapturedImage{std::move(image), display->scale, CaptureMode::fullscreen, std::move(appName),
                            std::nullopt, QDateTime::currentDateTimeUtc(), display->id, sourceRect};
}

// Repeats the stored area without an overlay, on a fresh snapshot of its display. It does not
// store the area again.
QCoro::Task<CaptureCoordinator::StillStep> CaptureCoordinator::capturePreviousArea(std::optional<QString> appName,
                                                                                   bool opensEditor)
{
    const DisplayProviding& provider = m_services.displays();
    const QList<DisplayInfo> displays = provider.displays();
    // An unknown pointer lies on no display, so the stored display or the first one is taken.
    const GlobalPoint cursor = provider.cursorLocation().value_or(
        GlobalPoint{std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::quiet_NaN()});
    const std::optional<PreviousArea> stored = m_settings.previousArea();
    const std::optional<DisplayInfo> display = stored ? stored->display(displays, cursor) : std::nullopt;
    // A display is found only when an area is stored, so stored is safe to dereference on this
    // branch.
    const std::optional<GlobalRect> rect = display ? stored->rect(*display) : std::nullopt;
    // Nothing stored, no matching display and no usable rectangle all lead here: the user selects
    // an area instead, and the picture is recorded as an ordinary area capture.
    if (!rect) {
        auto selecting = select(CaptureMode::area, opensEditor, std::move(appName));
        co_return co_await selecting;
    }
    auto snapshotting = snapshot(*display);
    const CaptureResult<DisplaySnapshot> snapshot = co_await snapshotting;
    if (!snapshot)
        co_return snapshot.error();
    CaptureResult<QImage> image = cut(snapshot.value(), *rect);
    if (!image)
        co_return image.error();
    co_return std::optional(
        areaImage(std::move(image).value(), snapshot->display, CaptureMode::previousArea, std::move(appName), *rect));
}

// The mode picks the kind of overlay, but what the user chose decides the next step: an area
// overlay may answer with a window, and a window overlay with an area. An answer that is neither
// is a cancellation.
QCoro::Task<CaptureCoordinator::StillStep> CaptureCoordinator::select(CaptureMode mode, bool opensEditor,
                                                                      std::optional<QString> appName)
{
    const QList<DisplayInfo> displays = m_services.displays().displaysCursorFirst();
    auto picking = pick(mode == CaptureMode::window ? OverlayMode::window : OverlayMode::area, displays, opensEditor);
    CaptureResult<OverlayResult> picked = co_await picking;
    if (!picked)
        co_return picked.error();
    if (const OverlayResult::Window* window = picked.value().asWindow()) {
        // The application name is not passed on, because a window capture records the name of the
        // window's own application.
        auto capturing = captureWindow(mode, window->window, displays);
        co_return co_await capturing;
    }
    if (const OverlayResult::Area* area = picked.value().asArea()) {
        auto capturing = captureArea(mode, *area, std::move(appName));
        co_return co_await capturing;
    }
    co_return std::optional<CapturedImage>();
}

QCoro::Task<CaptureCoordinator::StillStep> CaptureCoordinator::captureWindow(CaptureMode mode, WindowInfo window,
                                                                             QList<DisplayInfo> displays)
{
    // Empty when the window's centre lies on no display, for example when it is mostly dragged off
    // the screen.
    const std::optional<DisplayInfo> display = CoordinateSpace::display(centre(window.frame), displays);
    if (mode == CaptureMode::timedArea) {
        // The fallback to the first display only gives the countdown a place to appear; the
        // capture below still records no display for such a window. With no displays at all the
        // countdown is skipped.
        const std::optional<DisplayInfo> countdownDisplay =
            display ? display : (displays.isEmpty() ? std::nullopt : std::optional(displays.first()));
        if (countdownDisplay) {
            auto counting = m_prompts.countdown(int(m_settings.screenshot().timerSeconds), *countdownDisplay);
            // A false answer means the countdown was cancelled, which ends the capture without an
            // error.
            if (!co_await counting)
                co_return std::optional<CapturedImage>();
        }
    }
    auto capturing = m_services.capturer().captureWindow(window.id);
    CaptureResult<WindowCapture> captured = co_await capturing;
    if (!captured)
        co_return captured.error();
    // Recorded as a window capture even after a countdown. The frame is the one the window had
    // when it was selected.
    co_return std::optional(CapturedImage{std::move(captured.value().image), captured->scale, CaptureMode::window,
                                          nonEmpty(window.appName), nonEmpty(window.title),
                                          QDateTime::currentDateTimeUtc(),
                                          display ? std::optional(display->id) : std::nullopt, window.frame});
}

// The area is taken by value, so its snapshot and the display reference into it stay valid across
// the waits below.
QCoro::Task<CaptureCoordinator::StillStep> CaptureCoordinator::captureArea(CaptureMode mode, OverlayResult::Area area,
                                                                           std::optional<QString> appName)
{
    const DisplayInfo& display = area.snapshot.display;
    // Stored before the countdown, so the area can be repeated even when the countdown is
    // cancelled or the capture fails.
    m_settings.setPreviousArea(PreviousArea(display.id, area.rect, display.frame));
    if (mode == CaptureMode::timedArea) {
        auto counting = m_prompts.countdown(int(m_settings.screenshot().timerSeconds), display);
        if (!co_await counting)
            co_return std::optional<CapturedImage>();
        // The picture shows the screen as it is when the countdown ends.
        auto snapshotting = snapshot(display);
        const CaptureResult<DisplaySnapshot> fresh = co_await snapshotting;
        if (!fresh)
            co_return fresh.error();
        // Only the rectangle is kept from the selection; the pixels come from the new snapshot.
        CaptureResult<QImage> image = cut(fresh.value(), area.rect);
        if (!image)
            co_return image.error();
        co_return std::optional(areaImage(std::move(image).value(), fresh->display, CaptureMode::timedArea,
                                          std::move(appName), area.rect));
    }
    // Without a timer the pixels come from the snapshot the overlay was showing, so the picture is
    // the screen as it was frozen before the selection, not as it is now.
    CaptureResult<QImage> image = cut(area.snapshot, area.rect);
    if (!image)
        co_return image.error();
    // An area is recorded as an area, also when the request was for a window: no window
    // shadow belongs around it.
    co_return std::optional(
        areaImage(std::move(image).value(), display, CaptureMode::area, std::move(appName), area.rect));
}

// Freezes the displays, shows the overlay over the snapshots and waits for the user's answer. An
// error can only come from reading the displays; a cancellation is an ordinary result that is
// neither area nor window. m_overlay holds a single overlay, so callers must have marked the
// coordinator busy first.
QCoro::Task<CaptureResult<OverlayResult>> CaptureCoordinator::pick(OverlayMode mode, QList<DisplayInfo> displays,
                                                                   bool opensEditor, OverlayExit exit)
{
    // Measures from the request to the overlay being shown, including the reading of the displays
    // but not the time the user takes.
    QElapsedTimer clock;
    clock.start();
    const ScreenshotSettings settings = m_settings.screenshot();
    // A panel that gave its memory back at rest gets it again while the server reads the
    // screen, rather than after.
    m_services.capturer().whileNextSnapshotsAreRead([this] { m_overlayPanels->wake(); });
    // Every display is frozen before the overlay maps, so the overlay is never in the picture.
    auto capturing = m_services.capturer().captureDisplays(displays, settings.showCursor);
    CaptureResult<QList<DisplaySnapshot>> snapshots = co_await capturing;
    if (!snapshots)
        co_return snapshots.error();
    // Lives in this coroutine across the wait, so the callback given to the overlay has somewhere
    // to put its answer.
    PendingAnswer<OverlayResult> answer;
    m_overlay = std::make_unique<OverlayController>(
        std::move(snapshots).value(), m_services.windows().capturableWindows(), m_services.displays().coordinateSpace(),
        mode, OverlayAppearance{settings.showCrosshair, settings.showMagnifier}, answer.answerer());
    // These settings have to be in place before showOverlay(). The panels are lent by plain
    // pointer and stay owned by the coordinator, which is how they survive from one selection to
    // the next.
    m_overlay->setActivatesOnClick(opensEditor);
    m_overlay->setCursorMover(m_services.moveCursor());
    m_overlay->setPanels(m_overlayPanels.get());
    m_prompts.showOverlay(*m_overlay, m_services.displays().cursorLocation());
    m_perf.info(QStringLiteral("Overlay up: %1 ms").arg(clock.elapsed()));
    // Taken now: the panels go back to their keeper as the overlay ends.
    const QList<quint32> windows = windowIds(m_overlay->panels());
    OverlayResult result = co_await answer;
    // From here overlay() returns null. The result is already a local value, so the area pointer
    // below points into it and not into the overlay.
    m_overlay.reset();
    const OverlayResult::Area* area = result.asArea();
    // A cancelled or window selection has no area to wait for, so it returns at once even with
    // offTheScreen.
    if (exit == OverlayExit::offTheScreen && area) {
        auto going = m_services.capturer().ownWindowsGone(windows, area->rect, area->snapshot.display);
        co_await going;
    }
    co_return result;
}

// Reads one display through the same call that pick() uses for all of them, so the cursor setting
// applies alike.
QCoro::Task<CaptureResult<DisplaySnapshot>> CaptureCoordinator::snapshot(DisplayInfo display)
{
    auto capturing = m_services.capturer().captureDisplays({display}, m_settings.screenshot().showCursor);
    CaptureResult<QList<DisplaySnapshot>> snapshots = co_await capturing;
    if (!snapshots)
        co_return snapshots.error();
    // The display may be gone by now, giving a successful but empty list; first() must not be
    // called on that.
    if (snapshots->isEmpty())
        co_return CaptureError::displayNotFound();
    co_return snapshots->first();
}

// True when any capturable window, not just the frontmost, has exactly the display's frame. On a
// 1920 x 1080 display a maximised window of 1920 x 1040 beside a task bar does not count.
bool CaptureCoordinator::isFullScreenApp(const DisplayInfo& display) const
{
    const QList<WindowInfo> windows = m_services.windows().capturableWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
                       [&](const WindowInfo& window) { return window.frame == display.frame; });
}

} // namespace tarnwick

/*
 * Places the panels around the captured area and passes keys, wheel turns and notices between the
 * desktop and the session. The constructor builds and positions everything while hidden; show()
 * brings it up, hooks into the session and starts the input watch, and close() undoes this. A
 * dragged handle runs through move(), which updates the hole, the handles and the positions of the
 * bar and preview. The handles hold the current area, which show(), barDrawn() and the notices
 * read back. Positions are computed in global points and turned into Qt coordinates by qtRect at
 * the end.
 */
#include "Tarnwick/Scrolling/ScrollingWindows.h"

#include "KestrinKit/KestrinSystem/AppWindows.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/ScreenLookup.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Platform/X11/RawInputWatch.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Scrolling/AreaHandles.h"
#include "Tarnwick/Scrolling/OwnScrolls.h"
#include "Tarnwick/Scrolling/ScrollingSession.h"
#include "Tarnwick/Scrolling/ScrollingViews.h"
#include "Tarnwick/SharedUI/KeyboardMap.h"
#include "Tarnwick/SharedUI/Screens.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QScreen>

#include <QCoro/QCoroTimer>

#include <algorithm>
#include <cmath>
#include <utility>

namespace tarnwick {

namespace {

// Global points count from the primary screen's top-left corner, while Qt's desktop may start
// elsewhere; qtRect adds this offset.
QPoint primaryOrigin()
{
    const QScreen* primary = QGuiApplication::primaryScreen();
    return primary ? primary->geometry().topLeft() : QPoint();
}

QRect qtRect(const GlobalRect& r)
{
    const QPoint origin = primaryOrigin();
    const int left = int(std::floor(r.minX())), top = int(std::floor(r.minY()));
    return QRect(left + origin.x(), top + origin.y(), int(std::ceil(r.maxX())) - left, int(std::ceil(r.maxY())) - top);
}

// The screen of the display, else the one under the mouse.
const QScreen* screenOf(const DisplayInfo& display)
{
    for (const QScreen* screen : QGuiApplication::screens()) {
        if (Screens::global(screen->geometry()) == display.frame)
            return screen;
    }
    return kestrin::ScreenLookup::underMouse();
}

// Whether the X keyboard focus is on one of our windows now.
bool keyboardIsOurs(const XcbConnection& x)
{
    // Asks the X server and waits for its answer, so call it only when the answer is needed.
    const auto focus = x.reply(xcb_get_input_focus_reply, xcb_get_input_focus(x.get()));
    if (!focus || focus->focus == XCB_WINDOW_NONE || focus->focus == XCB_INPUT_FOCUS_POINTER_ROOT)
        return false;
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [&](const QWidget* window) {
        // internalWinId() does not create a native window as winId() would; it is 0 for a widget
        // without one, which cannot match because a focus of none was ruled out above.
        return window->isVisible() && xcb_window_t(window->internalWinId()) == focus->focus;
    });
}

// The bar's clear margin for its shadow, where a compositor can show one.
int barMargin(bool translucent)
{
    return translucent ? 12 : 0;
}

} // namespace

// Tries below, then above, then inside the area. On a screen of 1920x1080 with a bar of 400x50, an
// area from (100, 100) to (900, 700) puts the bar at (300, 706). An area over the full height
// leaves neither side room, and the bar goes to y 1080 - 16 - 50 = 1014.
GlobalPoint ScrollingWindows::barOrigin(const GlobalRect& area, Size bar, const GlobalRect& visible)
{
    // The left limit is applied last, so a bar wider than the screen keeps its left end visible.
    const double x = std::max(visible.minX() + screenMargin,
                              std::min(area.midX() - bar.width / 2, visible.maxX() - screenMargin - bar.width));
    if (area.maxY() + barGap + bar.height <= visible.maxY() - screenMargin)
        return {x, area.maxY() + barGap};
    if (area.minY() - barGap - bar.height >= visible.minY() + screenMargin)
        return {x, area.minY() - barGap - bar.height};
    // An area as tall as the screen: the bar cannot stay out of it.
    return {x, std::min(area.maxY(), visible.maxY()) - 16 - bar.height};
}

std::optional<GlobalPoint> ScrollingWindows::noticeOrigin(const GlobalRect& area, const GlobalRect& bar, Size notice,
                                                          const GlobalRect& visible)
{
    // The box around area and bar is treated as one area, so barOrigin can be reused for the
    // notice.
    const double left = std::min(area.minX(), bar.minX()), top = std::min(area.minY(), bar.minY());
    const GlobalRect both(left, top, std::max(area.maxX(), bar.maxX()) - left, std::max(area.maxY(), bar.maxY()) - top);
    const GlobalPoint beyond = barOrigin(both, notice, visible);
    // barOrigin's last resort lies inside the box; a result counts only if it starts at or below
    // the box's bottom or ends at or above its top.
    if (beyond.y >= both.maxY() || beyond.y + notice.height <= both.minY())
        return beyond;
    // No room below or above: beside the area and the bar, level with the bar.
    const double y = std::max(visible.minY() + screenMargin,
                              std::min(bar.minY(), visible.maxY() - screenMargin - notice.height));
    if (both.minX() - barGap - notice.width >= visible.minX() + screenMargin)
        return GlobalPoint{both.minX() - barGap - notice.width, y};
    if (both.maxX() + barGap + notice.width <= visible.maxX() - screenMargin)
        return GlobalPoint{both.maxX() + barGap, y};
    // The notice callback in show() hands this on as an empty position.
    return std::nullopt;
}

// Tries the right side, then the left. The right needs 14 + 196 + 8 = 218 pixels: on a screen
// ending at 1920, an area ending at 1702 just fits.
std::optional<GlobalRect> ScrollingWindows::previewFrame(const GlobalRect& area, const GlobalRect& visible)
{
    const double height = std::min(visible.height() - 16, area.height());
    // std::clamp needs its lower bound not to exceed the upper; the height limit above ensures
    // that, being 16 less than the screen's.
    const double y = std::clamp(area.minY(), visible.minY(), visible.maxY() - height);
    if (area.maxX() + previewGap + previewWidth <= visible.maxX() - screenMargin)
        return GlobalRect(area.maxX() + previewGap, y, previewWidth, height);
    if (area.minX() - previewGap - previewWidth >= visible.minX() + screenMargin)
        return GlobalRect(area.minX() - previewGap - previewWidth, y, previewWidth, height);
    return std::nullopt;
}

ScrollingWindows::ScrollingWindows(ScrollingSession& session, const GlobalRect& rect, const DisplayInfo& display,
                                   XcbConnection& x, OwnScrolls& ownScrolls)
    : m_session(&session), m_x(x), m_ownScrolls(ownScrolls)
{
    const QScreen* screen = screenOf(display);
    // The dimming spans the whole screen, while the bar and preview keep to the part the desktop
    // leaves available. Without any screen both fall back to the area itself.
    m_whole = screen ? Screens::global(screen->geometry()) : rect;
    m_screen = screen ? Screens::global(screen->availableGeometry()) : rect;

    m_frame = std::make_unique<kestrin::FloatingPanel>(qtRect(m_whole), kestrin::WindowLevel::status,
                                                       kestrin::PanelBehaviour{.focusable = false, .clickable = false});
    m_dimming = new AreaDimming(m_frame->isTranslucent());
    m_frame->setContent(m_dimming);

    m_handles = std::make_unique<AreaHandles>(rect, m_whole);

    // Focusable: Return and Enter finish only while a window of ours has the keyboard.
    m_controls = std::make_unique<kestrin::FloatingPanel>(QRect(0, 0, 1, 1), kestrin::WindowLevel::status,
                                                          kestrin::PanelBehaviour{.focusable = true, .clickable = true});
    m_bar = new ScrollingBar(session, barMargin(m_controls->isTranslucent()));
    m_controls->setContent(m_bar);
    // Must come before place(), which centres the bar by the panel's size.
    m_controls->resize(m_bar->sizeHint());
    // Half the height of the white capsule, without the shadow's margin: a hint of 62 with a
    // margin of 12 gives 19. ScrollingBar::paintEvent derives the same radius from its body.
    m_controls->setCornerRadius((m_bar->sizeHint().height() - 2 * barMargin(m_controls->isTranslucent())) / 2.0);

    m_preview = std::make_unique<kestrin::FloatingPanel>(QRect(0, 0, 1, 1), kestrin::WindowLevel::status,
                                                         kestrin::PanelBehaviour{.focusable = false, .clickable = false});
    m_preview->setContent(new ScrollingPreview(session));

    for (kestrin::FloatingPanel* panel : {m_frame.get(), m_controls.get(), m_preview.get()})
        panel->setPartOfCapture(true);
    place(rect);
    applyHole(rect);
    // Each step of a drag moves everything along, but onResize hears only of the final area, and
    // only if it has been set.
    m_handles->onChange = [this](const GlobalRect& area) { move(area); };
    m_handles->onCommit = [this](const GlobalRect& area) {
        if (onResize)
            onResize(area);
    };
}

ScrollingWindows::~ScrollingWindows()
{
    // Repeats harmlessly after an earlier close(), and runs while the members that the session's
    // callbacks use still exist.
    close();
}

void ScrollingWindows::place(const GlobalRect& area)
{
    const QSize bar = m_controls->size();
    const GlobalPoint origin = barOrigin(area, Size{double(bar.width()), double(bar.height())}, m_screen);
    m_controls->move(qtRect(GlobalRect(origin.x, origin.y, bar.width(), bar.height())).topLeft());
    const auto preview = previewFrame(area, m_screen);
    m_previewFits = preview.has_value();
    if (preview)
        m_preview->setGeometry(qtRect(*preview));
    // Before show() only the geometry and m_previewFits are set. Afterwards the preview can vanish
    // and return as a drag takes or frees the room beside the area.
    if (m_shown) {
        if (m_previewFits)
            m_preview->orderFront();
        else
            m_preview->orderOut();
    }
}

void ScrollingWindows::applyHole(const GlobalRect& area)
{
    const QRect whole = qtRect(m_whole);
    // The size comes first because shown() derives the mask from the widget's rectangle.
    m_dimming->resize(whole.size());
    // From desktop to view coordinates: an area at x 2020 on a screen that starts at 1920 has its
    // hole at 100.
    m_dimming->setHole(qtRect(area).translated(-whole.topLeft()));
    // The panel's shape leaves the area out, so no pixel of it is ever in a frame.
    m_frame->setMask(m_dimming->shown());
}

void ScrollingWindows::move(const GlobalRect& rect)
{
    applyHole(rect);
    m_handles->setArea(rect);
    place(rect);
}

QCoro::Task<> ScrollingWindows::barDrawn()
{
    using namespace std::chrono_literals;
    // Before show() there is nothing to wait for, since the bar would not be painted.
    if (!m_shown || !qtRect(m_handles->area()).intersects(m_controls->frameGeometry()))
        co_return;
    QElapsedTimer waiting;
    waiting.start();
    // Each sleep returns to the event loop, which lets the paint event arrive. The loop reads
    // members after every sleep, so this object must outlive the task.
    while (m_bar && !m_bar->hasPainted() && waiting.elapsed() < barDrawnLimit.count())
        co_await QCoro::sleepFor(5ms);
}

void ScrollingWindows::show()
{
    if (!m_session)
        return;
    m_shown = true;
    m_frame->orderFront();
    // Showing may have resized the panel, which resets its shape.
    applyHole(m_handles->area());
    if (m_previewFits)
        m_preview->orderFront();
    m_controls->orderFront();
    m_handles->show();
    // The keyboard comes to the bar, so that Return finishes until the user types in the page.
    m_activation = kestrin::AppWindows::activate(m_controls.get());
    // The handles are captured as a bare pointer; close() clears the callback before they are
    // destroyed.
    m_session->setOnStart([handles = m_handles.get()] { handles->retire(); });
    // Our toasts wait for the end of the capture; the session's own come up beside the bar
    // where the screen has room out of the area, else wait as well.
    m_session->setNotify([this](const QString& title, const QString& detail, const QString& symbol, const QIcon& icon) {
        // Only a weak reference to the latest notice is kept, so a toast may disappear on its own
        // before close().
        m_notice = kestrin::Toast::showAt(
            [this](QSize size) -> std::optional<QPoint> {
                // Reads the area and the bar when the toast asks for its place, so a notice after
                // a drag lands by their new positions.
                const auto origin = noticeOrigin(m_handles->area(), Screens::global(m_controls->frameGeometry()),
                                                 Size{double(size.width()), double(size.height())}, m_screen);
                if (!origin)
                    return std::nullopt;
                return qtRect(GlobalRect(origin->x, origin->y, size.width(), size.height())).topLeft();
            },
            title, detail, symbol, icon);
    });
    m_watch = std::make_unique<RawInputWatch>(
        m_x, [this](xcb_keycode_t keycode, bool pressed) { key(keycode, pressed); },
        [this](const WheelEvent& wheel) {
            // Wheel turns that our own auto-scroll caused must not be reported as the user's.
            if (m_session && !m_ownScrolls.isOurs(wheel))
                m_session->userScrolled();
        });
}

void ScrollingWindows::key(quint32 keycode, bool pressed)
{
    if (!pressed) {
        // Releases are passed on too, so that m_keys can keep track of which keys are down.
        m_keys.release(keycode);
        return;
    }
    const std::vector<std::uint32_t> keysyms = KeyboardMap(m_x.get()).keysyms(keycode);
    // The focus check is handed over as a function, so the round trip to the X server happens only
    // if the key handling asks for it.
    const auto action = m_keys.press(keycode, keysyms, [this] { return keyboardIsOurs(m_x); });
    if (!action || !m_session)
        return;
    switch (*action) {
    case ScrollingKeys::Action::finish:
        m_session->finish();
        break;
    case ScrollingKeys::Action::cancel:
        m_session->cancel();
        break;
    case ScrollingKeys::Action::copyAndFinish:
        m_session->copyAndFinish();
        break;
    }
}

void ScrollingWindows::close()
{
    // A notice outlives the capture: from now on it is one of our panels like any other, which
    // the next capture sets aside.
    if (const auto notice = std::exchange(m_notice, {}).lock())
        notice->panel().setPartOfCapture(false);
    // Stops the input first, so no key or wheel turn reaches the session during the rest of the
    // teardown.
    m_watch.reset();
    // The session may outlive these windows, and its callbacks refer to this object and its
    // handles; left in place they would dangle.
    if (m_session) {
        m_session->setOnStart(nullptr);
        m_session->setNotify(nullptr);
    }
    // The steps above also apply to windows that were not shown; the ones below run once per
    // show().
    if (!m_shown)
        return;
    m_shown = false;
    m_frame->orderOut();
    m_preview->orderOut();
    m_controls->orderOut();
    m_handles->close();
    kestrin::AppWindows::returnToMenuBarIfIdle();
}

} // namespace tarnwick

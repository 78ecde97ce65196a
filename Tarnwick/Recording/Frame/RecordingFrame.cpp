/*
 * Holds the recorded area and keeps one window per screen in step with it. A drag in one view
 * arrives through propose, which settles the area, refreshes the views on all screens and then
 * reports the result; follow takes the caller's area as it is and reports nothing. close destroys
 * the windows but leaves the area and the adjustable state, so show can build them anew.
 */
#include "Tarnwick/Recording/Frame/RecordingFrame.h"

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Recording/Frame/FrameView.h"
#include "Tarnwick/SharedUI/Screens.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace tarnwick {

namespace {

// One side of the settled area: at least the minimum, within the bounds.
std::pair<double, double> settleSide(double low, double high, double boundsLow, double boundsHigh)
{
    const double room = boundsHigh - boundsLow;
    // Bounds 30 wide can't hold the minimum of 40, so the side fills them.
    if (room < RecordingFrame::minimumSide)
        return {boundsLow, room};
    const double length = std::max(high - low, RecordingFrame::minimumSide);
    // With bounds from 0 to 1000, a side from 990 to 1000 grows to 40 and its start moves back to
    // 960.
    return {std::min(low, boundsHigh - length), length};
}

} // namespace

RecordingFrame::RecordingFrame(const GlobalRect& rect, const GlobalRect& bounds) : m_rect(rect), m_bounds(bounds) { }

RecordingFrame::~RecordingFrame()
{
    close();
}

std::optional<GlobalRect> RecordingFrame::settle(const GlobalRect& proposal, const GlobalRect& bounds)
{
    const GlobalRect r = proposal.standardized();
    const GlobalRect b = bounds.standardized();
    // Each side is cut to the bounds; a proposal wholly outside them ends with right below left or
    // bottom below top.
    const double left = std::max(r.minX(), b.minX());
    const double right = std::min(r.maxX(), b.maxX());
    const double top = std::max(r.minY(), b.minY());
    const double bottom = std::min(r.maxY(), b.maxY());
    // Touching counts: a press on the edge still draws an area. Not a number never does.
    if (!(right >= left) || !(bottom >= top))
        return std::nullopt;
    const auto [x, width] = settleSide(left, right, b.minX(), b.maxX());
    const auto [y, height] = settleSide(top, bottom, b.minY(), b.maxY());
    return GlobalRect(x, y, width, height);
}

void RecordingFrame::show()
{
    if (!m_windows.empty())
        return;
    for (QScreen* screen : QGuiApplication::screens()) {
        auto window = std::make_unique<kestrin::FloatingPanel>(
            screen->geometry(), kestrin::WindowLevel::mainMenu,
            kestrin::PanelBehaviour{.clickable = m_adjustable, .transient = true, .beneathNewWindows = true});
        auto* view = new FrameView(*this, Screens::global(screen->geometry()), window->isTranslucent());
        window->setContent(view);
        window->setGeometry(screen->geometry());
        // Both lists grow together, since the loop below pairs view and window by index.
        m_views.push_back(view);
        m_windows.push_back(std::move(window));
    }
    for (std::size_t i = 0; i < m_windows.size(); ++i) {
        m_windows[i]->orderFront();
        // Showing may have resized the panel, which resets its shape.
        m_views[i]->refresh(std::nullopt);
    }
}

void RecordingFrame::propose(const GlobalRect& rect)
{
    const std::optional<GlobalRect> settled = settle(rect, m_bounds);
    if (!settled)
        return;
    // The views read the new area from rect() and need the old one to find the strips to repaint,
    // so m_rect changes before they are told.
    const GlobalRect before = m_rect;
    m_rect = *settled;
    changed(before);
    if (m_onChange)
        m_onChange(m_rect);
}

void RecordingFrame::follow(const GlobalRect& rect)
{
    const GlobalRect before = m_rect;
    m_rect = rect;
    changed(before);
}

void RecordingFrame::setAdjustable(bool adjustable)
{
    // Set first, because the views ask isAdjustable() while they refresh.
    m_adjustable = adjustable;
    for (auto& window : m_windows)
        window->setClickable(adjustable);
    for (FrameView* view : m_views)
        view->refresh(std::nullopt);
}

void RecordingFrame::close()
{
    for (auto& window : m_windows)
        window->orderOut();
    // The plain pointers go before the windows that own the views, so none is left dangling.
    m_views.clear();
    m_windows.clear();
}

void RecordingFrame::changed(const GlobalRect& before)
{
    for (FrameView* view : m_views)
        view->refresh(before);
}

} // namespace tarnwick

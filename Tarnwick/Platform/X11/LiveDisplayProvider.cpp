/*
 * Answers where the displays and the pointer are by asking the X server on each call; nothing is
 * kept between calls, so two answers can fall on either side of a monitor change.
 */
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"

#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

namespace tarnwick {

CoordinateSpace currentCoordinateSpace(const XcbConnection& x)
{
    return ScreenLayout::current(x).coordinateSpace();
}

std::optional<QPoint> pointerRootPosition(const XcbConnection& x)
{
    const auto pointer = x.reply(xcb_query_pointer_reply, xcb_query_pointer(x.get(), x.root()));
    // same_screen is false while the pointer is on another X screen; its coordinates then belong
    // to that screen's root.
    if (!pointer || !pointer->same_screen)
        return std::nullopt;
    return QPoint(pointer->root_x, pointer->root_y);
}

QList<DisplayInfo> LiveDisplayProvider::displays() const
{
    return ScreenLayout::current(m_x).displays();
}

CoordinateSpace LiveDisplayProvider::coordinateSpace() const
{
    return currentCoordinateSpace(m_x);
}

std::optional<GlobalPoint> LiveDisplayProvider::cursorLocation() const
{
    const auto position = pointerRootPosition(m_x);
    if (!position)
        return std::nullopt;
    return ScreenLayout::current(m_x).toGlobal(QPointF(*position));
}

} // namespace tarnwick

#pragma once

#include "Tarnwick/Core/Geometry/GlobalRect.h"

#include <QWidget>

#include <array>
#include <functional>
#include <memory>

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

// The four round handles that resize the area before the capture starts. Each sits just
// outside its corner, so that no handle is ever inside the captured area. Global points.
class AreaHandles {
public:
    enum class Corner { topLeft, topRight, bottomLeft, bottomRight };

    static constexpr int side = 22;
    static constexpr double smallest = 40;

    // bounds: what the area may not leave (its screen).
    AreaHandles(const GlobalRect& area, const GlobalRect& bounds);
    ~AreaHandles();
    AreaHandles(const AreaHandles&) = delete;
    AreaHandles& operator=(const AreaHandles&) = delete;

    void show();
    void close();
    // Fades the handles out (where a compositor runs) and removes them.
    void retire();
    void setArea(const GlobalRect& area);
    const GlobalRect& area() const { return m_area; }

    // The area after dragging a corner to a point: the opposite corner stays, the area
    // keeps at least 40 points each way and does not leave the bounds.
    static GlobalRect dragged(const GlobalRect& area, Corner corner, GlobalPoint to, const GlobalRect& bounds);
    // Where a corner's handle goes, in global points.
    static GlobalRect handleRect(const GlobalRect& area, Corner corner);

    std::function<void(const GlobalRect&)> onChange;
    std::function<void(const GlobalRect&)> onCommit;

    // Called by the handle views.
    void drag(Corner corner, GlobalPoint to);
    void release();
    kestrin::FloatingPanel* panel(Corner corner) const { return m_panels[size_t(corner)].get(); }

private:
    void place();

    GlobalRect m_area;
    GlobalRect m_bounds;
    bool m_dragged = false;
    std::array<std::unique_ptr<kestrin::FloatingPanel>, 4> m_panels;
};

} // namespace tarnwick

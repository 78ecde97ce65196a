#pragma once

#include "Tarnwick/Recording/Frame/FrameGesture.h"
#include "Tarnwick/Recording/RecordingFrameShowing.h"

#include <QRegion>

#include <memory>
#include <optional>
#include <vector>

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

class FrameView;

// Marks what is recorded on every screen: everything but the area dimmed, a thin border
// just outside it and, while adjustable, eight handles. While adjustable the user moves the
// area, resizes it by a handle or draws a new one; once fixed every click passes through
// and no pixel of the frame lies inside the area. Global points; main thread.
class RecordingFrame final : public RecordingFrameShowing {
public:
    static constexpr double minimumSide = 40;

    RecordingFrame(const GlobalRect& rect, const GlobalRect& bounds);
    ~RecordingFrame() override;
    RecordingFrame(const RecordingFrame&) = delete;
    RecordingFrame& operator=(const RecordingFrame&) = delete;

    // The area a proposal settles on: standardised and cut to the bounds, each side raised
    // to the minimum and moved back inside the bounds (bounds narrower than the minimum keep
    // their own size). Nothing when the proposal misses the bounds.
    static std::optional<GlobalRect> settle(const GlobalRect& proposal, const GlobalRect& bounds);

    GlobalRect rect() const override { return m_rect; }
    GlobalRect bounds() const { return m_bounds; }
    bool isAdjustable() const { return m_adjustable; }
    void show() override;
    void propose(const GlobalRect& rect) override;
    void follow(const GlobalRect& rect) override;
    void setAdjustable(bool adjustable) override;
    void setOnChange(Changed onChange) override { m_onChange = std::move(onChange); }
    void close() override;

    // One panel per screen while shown, in Qt's screen order.
    const std::vector<std::unique_ptr<kestrin::FloatingPanel>>& windows() const { return m_windows; }
    const std::vector<FrameView*>& views() const { return m_views; }

private:
    void changed(const GlobalRect& before);

    GlobalRect m_rect;
    GlobalRect m_bounds;
    bool m_adjustable = false;
    Changed m_onChange;
    std::vector<std::unique_ptr<kestrin::FloatingPanel>> m_windows;
    std::vector<FrameView*> m_views;  // owned by the windows
};

} // namespace tarnwick

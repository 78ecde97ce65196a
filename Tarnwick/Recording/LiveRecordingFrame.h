#pragma once

#include "Tarnwick/Recording/RecordingFrameShowing.h"

#include <array>
#include <memory>

namespace kestrin {
class FloatingPanel;
}

namespace tarnwick {

// A thin line just outside the recorded rectangle, four click-through strips that stay out
// of the movie. It cannot be dragged yet: an area keeps the rectangle chosen in the overlay
// unless a size is typed.
class LiveRecordingFrame final : public RecordingFrameShowing {
public:
    static constexpr int lineWidth = 2;

    LiveRecordingFrame(const GlobalRect& rect, const GlobalRect& bounds);
    ~LiveRecordingFrame() override;

    GlobalRect rect() const override { return m_rect; }
    void show() override;
    void propose(const GlobalRect& rect) override;
    void follow(const GlobalRect& rect) override;
    void setAdjustable(bool) override { }
    void setOnChange(Changed onChange) override { m_onChange = std::move(onChange); }
    void close() override;

private:
    void layout();

    GlobalRect m_rect;
    GlobalRect m_bounds;
    Changed m_onChange;
    bool m_shown = false;
    std::array<std::unique_ptr<kestrin::FloatingPanel>, 4> m_strips;
};

} // namespace tarnwick

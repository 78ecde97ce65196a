/*
 * Declares the desktop implementation of the interface through which the recording controller
 * opens its windows. It keeps no pointer to what it makes, so its only state is the function it is
 * constructed with.
 */
#pragma once

#include "Tarnwick/Recording/RecordingPresenting.h"

#include <functional>
#include <optional>

namespace tarnwick {

// The recording's windows on this desktop: the frame around the target, the set-up panel,
// the control bar, the shared countdown and toasts.
class LiveRecordingPresenter final : public RecordingPresenting {
public:
    using VisibleFrame = std::function<GlobalRect(std::optional<quint32> displayID)>;

    explicit LiveRecordingPresenter(VisibleFrame visibleFrame) : m_visibleFrame(std::move(visibleFrame)) { }

    std::unique_ptr<RecordingFrameShowing> makeFrame(const GlobalRect& rect, const GlobalRect& bounds,
                                                     CoordinateSpace space) override;
    std::unique_ptr<RecordingSetupChoosing> makeSetup(double width, double height, bool editableSize,
                                                      const RecordingSettings& settings, SizeTyped onSize) override;
    std::unique_ptr<RecordingBarShowing> makeBar(const RecordingStatus& status, Perform perform) override;
    QCoro::Task<bool> countdown(int seconds, DisplayInfo display, CoordinateSpace space,
                                CancellationToken token) override;
    void toast(const QString& title, const QString& detail, const QString& symbol) override;

private:
    // Gives a rectangle for a display ID, or for none. The set-up panel and the bar are each
    // passed it; the frame and the countdown are not.
    VisibleFrame m_visibleFrame;
};

} // namespace tarnwick

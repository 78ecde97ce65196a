#pragma once

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/Recording/RecordingBarShowing.h"
#include "Tarnwick/Recording/RecordingPresenting.h"

#include <functional>
#include <memory>
#include <optional>

namespace tarnwick {

class RecordingBar;
class RecordingStatus;

// The floating control bar of a running recording. It never takes the keyboard nor
// activates the application. X11 records the screen as shown, so the bar stays out of the
// recorded area: below it, else above, else beside; only a recording of a whole screen
// has it inside. Main thread.
class RecordingPanel final : public RecordingBarShowing {
public:
    using VisibleFrame = std::function<GlobalRect(std::optional<quint32> displayID)>;

    static constexpr double gap = 12;
    static constexpr double inset = 16;

    RecordingPanel(const RecordingStatus& status, RecordingPresenting::Perform perform, VisibleFrame visibleFrame);
    ~RecordingPanel() override;

    void show(const RecordingTarget& near, CoordinateSpace space) override;
    void hide() override;

    kestrin::FloatingPanel& panel() const { return *m_panel; }
    RecordingBar& bar() const { return *m_bar; }

private:
    void place();

    VisibleFrame m_visibleFrame;
    // Stop and Discard end the recording, and with it this panel, from inside their own
    // click: the window is hidden at once and goes once the click has returned.
    std::unique_ptr<kestrin::FloatingPanel, kestrin::FloatingPanel::LaterDeleter> m_panel;
    RecordingBar* m_bar = nullptr;  // owned by the panel
    std::optional<RecordingTarget> m_target;
};

} // namespace tarnwick

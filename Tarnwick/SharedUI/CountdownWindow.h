#pragma once

#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Core/Geometry/DisplayInfo.h"
#include "Tarnwick/SharedUI/CountdownModel.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <memory>

namespace tarnwick {

// The self-timer before a timed capture or a recording: a round panel in the middle of a
// display that counts the seconds down and is cancelled by a click. Main thread only.
class CountdownWindow {
public:
    static constexpr std::chrono::milliseconds tick{100};
    static constexpr int ticksPerSecond = 10;
    static constexpr std::chrono::milliseconds afterLastSecond{80};

    // Counts `seconds` down on the display: true when it ran out, false when the user
    // clicked it or the token was cancelled. Less than one second shows nothing and goes on
    // at once. The ticks run on the sleeper, which must outlive the countdown.
    static QCoro::Task<bool> run(int seconds, const DisplayInfo& display, CancellationToken token = {},
                                 kestrin::Sleeper& sleeper = kestrin::Sleeper::monotonic());

    // The window and its hidden panel, centred on the display.
    explicit CountdownWindow(const DisplayInfo& display);

    // Sets the number and the whole length, restarts the ring and shows the panel.
    void start(int seconds);
    void show(int number);
    void close();
    bool isCancelled() const { return m_model->isCancelled(); }

    kestrin::FloatingPanel& panel() const { return *m_panel; }
    CountdownModel& model() const { return *m_model; }

private:
    std::unique_ptr<CountdownModel> m_model;
    std::unique_ptr<kestrin::FloatingPanel> m_panel;
};

} // namespace tarnwick

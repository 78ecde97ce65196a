/*
 * Builds the desktop windows a recording needs and hands them out behind their interfaces. The
 * frame, set-up panel and bar are returned as owning pointers, so their lifetime lies with the
 * caller; the countdown is a task to be awaited, and a toast is fire and forget. The panel and the
 * bar also receive the stored visible-frame function.
 */
#include "Tarnwick/Recording/LiveRecordingPresenter.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Recording/Bar/RecordingPanel.h"
#include "Tarnwick/Recording/Frame/RecordingFrame.h"
#include "Tarnwick/Recording/Setup/LiveMicrophoneLevelMonitor.h"
#include "Tarnwick/Recording/Setup/RecordingSetupModel.h"
#include "Tarnwick/Recording/Setup/RecordingSetupPanel.h"
#include "Tarnwick/SharedUI/CountdownWindow.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"


namespace tarnwick {

// The coordinate space is left unused: this frame is built from the rectangle and its bounds
// alone.
std::unique_ptr<RecordingFrameShowing> LiveRecordingPresenter::makeFrame(const GlobalRect& rect,
                                                                         const GlobalRect& bounds, CoordinateSpace)
{
    return std::make_unique<RecordingFrame>(rect, bounds);
}

std::unique_ptr<RecordingSetupChoosing> LiveRecordingPresenter::makeSetup(double width, double height,
                                                                          bool editableSize,
                                                                          const RecordingSettings& settings,
                                                                          SizeTyped onSize)
{
    // The microphone choices are asked for anew at each set-up. The model is moved into the panel,
    // which owns it from then on.
    auto model = std::make_unique<RecordingSetupModel>(Size{width, height}, editableSize, settings,
                                                       MicrophoneChoices::current(),
                                                       LiveMicrophoneLevelMonitor::factory());
    return std::make_unique<RecordingSetupPanel>(std::move(model), std::move(onSize), m_visibleFrame);
}

std::unique_ptr<RecordingBarShowing> LiveRecordingPresenter::makeBar(const RecordingStatus& status, Perform perform)
{
    return std::make_unique<RecordingPanel>(status, std::move(perform), m_visibleFrame);
}

// A false result makes the controller's start sequence end its attempt without a stream. The
// display and token are taken by value because the coroutine can outlast the call.
QCoro::Task<bool> LiveRecordingPresenter::countdown(int seconds, DisplayInfo display, CoordinateSpace,
                                                    CancellationToken token)
{
    auto counting = CountdownWindow::run(seconds, display, std::move(token));
    co_return co_await counting;
}

void LiveRecordingPresenter::toast(const QString& title, const QString& detail, const QString& symbol)
{
    kestrin::Toast::show(title, detail, symbol, SymbolIcon::icon(symbol, Qt::black));
}

} // namespace tarnwick

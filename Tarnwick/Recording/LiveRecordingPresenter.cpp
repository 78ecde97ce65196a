#include "Tarnwick/Recording/LiveRecordingPresenter.h"

#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Recording/LiveRecordingFrame.h"
#include "Tarnwick/Recording/RecordingPrompt.h"
#include "Tarnwick/SharedUI/CountdownWindow.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <cmath>

namespace tarnwick {

std::unique_ptr<RecordingFrameShowing> LiveRecordingPresenter::makeFrame(const GlobalRect& rect,
                                                                         const GlobalRect& bounds, CoordinateSpace)
{
    return std::make_unique<LiveRecordingFrame>(rect, bounds);
}

std::unique_ptr<RecordingSetupChoosing> LiveRecordingPresenter::makeSetup(double width, double height, bool,
                                                                          const RecordingSettings& settings, SizeTyped)
{
    return std::make_unique<RecordingPrompt>(int(std::lround(width)), int(std::lround(height)), settings,
                                             m_visibleFrame);
}

std::unique_ptr<RecordingBarShowing> LiveRecordingPresenter::makeBar(const RecordingStatus&, Perform)
{
    return nullptr;
}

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

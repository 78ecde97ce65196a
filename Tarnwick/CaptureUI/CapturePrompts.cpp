/*
 * Binds each prompt of the capture flow to the real overlay, countdown window, file panel and
 * monotonic sleeper.
 */
#include "Tarnwick/CaptureUI/CapturePrompts.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/SharedUI/CountdownWindow.h"
#include "Tarnwick/SharedUI/FilePanels.h"

namespace tarnwick {

CapturePrompts CapturePrompts::live()
{
    // A coroutine lambda's captures die with the lambda object, even while its task is suspended.
    // The coroutines here capture nothing and take their arguments by value, so their frames own
    // what they need across each co_await.
    return {
        .showOverlay = [](OverlayController& overlay, std::optional<GlobalPoint> cursor) { overlay.show(cursor); },
        .countdown = [](int seconds, DisplayInfo display) -> QCoro::Task<bool> {
            auto counting = CountdownWindow::run(seconds, display);
            co_return co_await counting;
        },
        .askSaveLocation = [](QString name, QString folder) -> QCoro::Task<std::optional<QString>> {
            auto asking = FilePanels::saveLocation(std::move(name), std::move(folder), nullptr, {});
            co_return co_await asking;
        },
        .sleep = [](std::chrono::milliseconds length) -> QCoro::Task<> {
            auto sleeping = kestrin::Sleeper::monotonic().sleep(length);
            co_await sleeping;
        },
    };
}

} // namespace tarnwick

/*
 * Runs the self-timer from the first number to the final answer. The coroutine owns a window for
 * its whole run, drives it through the model and polls for a stop between short waits. The view
 * reacts to the model's signals, and its click comes back as the model's cancelled flag.
 */
#include "Tarnwick/SharedUI/CountdownWindow.h"

#include "Tarnwick/SharedUI/CountdownView.h"

#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace tarnwick {

namespace {

// Global points start at the primary screen's top-left corner; Qt's at the root's.
QPoint screenPoint(double x, double y)
{
    // With the primary screen at (1920, 0), the point (960, 540) becomes (2880, 540). Without a
    // primary screen the point is used as it is.
    const QScreen* primary = QGuiApplication::primaryScreen();
    const QPoint origin = primary ? primary->geometry().topLeft() : QPoint();
    return origin + QPoint(int(std::lround(x)), int(std::lround(y)));
}

QRect panelFrame(const DisplayInfo& display)
{
    constexpr int half = CountdownView::side / 2;
    const QPoint centre = screenPoint(display.frame.midX(), display.frame.midY());
    return QRect(centre - QPoint(half, half), QSize(CountdownView::side, CountdownView::side));
}

} // namespace

// The model is declared before the panel, so it exists when the view takes its reference and is
// destroyed after the panel.
CountdownWindow::CountdownWindow(const DisplayInfo& display)
    : m_model(std::make_unique<CountdownModel>())
    , m_panel(std::make_unique<kestrin::FloatingPanel>(
          panelFrame(display), kestrin::WindowLevel::screenSaver,
          kestrin::PanelBehaviour{.focusable = false, .clickable = true, .shadow = false, .transient = false,
                                  .movable = false, .resizable = false}))
{
    m_panel->setPartOfCapture(true);
    m_panel->setCornerRadius(CountdownView::side / 2.0);
    m_panel->setContent(new CountdownView(*m_model, m_panel->isTranslucent()));
}

void CountdownWindow::start(int seconds)
{
    // The counter goes last: raising it restarts the ring at once with the total just set. Adding
    // one makes it a real change, so a second start of the same length restarts the ring too.
    m_model->setSeconds(seconds);
    m_model->setTotal(seconds);
    m_model->setStarted(m_model->started() + 1);
    m_panel->orderFront();
}

void CountdownWindow::show(int number)
{
    m_model->setSeconds(number);
}

void CountdownWindow::close()
{
    m_panel->orderOut();
}

QCoro::Task<bool> CountdownWindow::run(int seconds, const DisplayInfo& display, CancellationToken token,
                                       kestrin::Sleeper& sleeper)
{
    if (seconds < 1)
        co_return true;
    CountdownWindow window(display);
    window.start(seconds);
    // Read before each wait, so a stop is noticed once the current 100 ms tick ends.
    const auto stopped = [&] { return window.isCancelled() || token.isCancelled(); };
    for (int number = seconds; number >= 1; --number) {
        window.show(number);
        for (int i = 0; i < ticksPerSecond && !stopped(); ++i) {
            auto wait = sleeper.sleep(tick);
            co_await wait;
        }
        // Checked again after the ticks, which catches a stop during the tenth one, even that of
        // the last number.
        if (stopped()) {
            window.close();
            co_return false;
        }
    }
    // Hides the panel before the 80 ms wait, so the caller goes on only after the panel has had
    // that long to leave the screen.
    window.close();
    auto settle = sleeper.sleep(afterLastSecond);
    co_await settle;
    window.close();
    co_return true;
}

} // namespace tarnwick

/*
 * Runs the capture controller inside the test process over a still, one-coloured screen, with a
 * poster whose wheel clicks go nowhere. Controller holds these parts together; its run() starts a
 * capture, does the test's action once the panels are shown and waits for the answer. The actions
 * reach the open capture through session() and windows(), and those that need an image wait for
 * the first stitched frame. Outcomes are read from the result, the log file and the toast.
 */
#include "Tarnwick/Scrolling/ScrollingCaptureController.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Platform/X11/MockScreenCapturer.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "Tarnwick/Scrolling/AreaHandles.h"
#include "Tarnwick/Scrolling/ScrollingSession.h"
#include "Tarnwick/Scrolling/ScrollingViews.h"
#include "Tarnwick/Scrolling/ScrollingWindows.h"

#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include <optional>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

// Flushes first, so that lines logged just before are in the file. The whole file is read, lines
// of earlier captures included, so a test that a line was not written has to compare counts.
QString logText()
{
    kestrin::Log::flush();
    QFile file(kestrin::Log::fileURL());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Empty when no toast is up or its panel has no such label, so a test fails on the comparison
// instead of on a null pointer.
QString toastTitle()
{
    const auto toast = kestrin::Toast::current();
    const auto* label = toast ? toast->panel().findChild<QLabel*>(QStringLiteral("toastTitle")) : nullptr;
    return label ? label->text() : QString();
}

class StillPoster final : public ScrollPosting {
public:
    bool isAllowed() const override { return true; }
    void askForPermission() override { }
    void scroll(int, GlobalPoint) override { }
};

// Once the session has stitched its first frame; on the next turn where it already has (a
// still screen brings no further change).
void whenStitched(ScrollingSession& session, std::function<void()> action)
{
    if (session.height() > 0) {
        QMetaObject::invokeMethod(&session, std::move(action), Qt::QueuedConnection);
        return;
    }
    // The connection outlives the first call, so the shared flag lets the action run only once. It
    // is set before the action starts: a change signalled from within the action does not start it
    // again. While the height is still 0 the flag is left alone.
    auto done = std::make_shared<bool>(false);
    QObject::connect(&session, &ScrollingSession::changed, &session, [&session, action, done] {
        if (session.height() > 0 && !std::exchange(*done, true))
            action();
    });
}

// Forwards to the area it wraps, noting at the first frame asked for what `probe` says then.
class ProbedArea final : public AreaCapturing {
public:
    ProbedArea(std::unique_ptr<AreaCapturing> area, std::function<bool()> probe, std::optional<bool>& answer)
        : m_area(std::move(area)), m_probe(std::move(probe)), m_answer(answer)
    {
    }
    QCoro::Task<CaptureResult<QImage>> frame() override
    {
        // Only the first request asks the probe, and before the wrapped area is asked for its
        // frame. An answer of false is kept too, since the test is whether there is an answer, not
        // what it is.
        if (!m_answer)
            m_answer = m_probe();
        return m_area->frame();
    }
    void stop() override { m_area->stop(); }

private:
    std::unique_ptr<AreaCapturing> m_area;
    std::function<bool()> m_probe;
    // Belongs to the capturer, which therefore has to outlive this area.
    std::optional<bool>& m_answer;
};

// The mock's capturer with its areas wrapped in a ProbedArea when a probe is set. The answer is
// kept here and not in the area, because the area is handed over to the caller and the test reads
// the answer after the capture.
class ProbingCapturer final : public MockScreenCapturer {
public:
    using MockScreenCapturer::MockScreenCapturer;
    CaptureResult<std::unique_ptr<AreaCapturing>> areaCapture(const GlobalRect& rect, const DisplayInfo& display) override
    {
        auto area = MockScreenCapturer::areaCapture(rect, display);
        // A failure goes back unchanged: there is no area to wrap. The probe is looked at here, so
        // it must be set before the capture starts.
        if (!area || !probe)
            return area;
        return std::unique_ptr<AreaCapturing>(std::make_unique<ProbedArea>(std::move(area).value(), probe, atFirstFrame));
    }
    std::function<bool()> probe;
    std::optional<bool> atFirstFrame;
};

// The controller is built from the capturer, the poster and the connection. It is declared after
// them, so it is also destroyed before them.
struct Controller {
    QImage screen{QSize(1280, 800), QImage::Format_RGB32};
    std::unique_ptr<ProbingCapturer> capturer;
    StillPoster poster;
    XcbConnection x;
    std::unique_ptr<ScrollingCaptureController> controller;
    DisplayInfo display{1, GlobalRect(0, 0, 1280, 800), 1, 0};

    Controller()
    {
        screen.fill(Qt::darkCyan);
        capturer = std::make_unique<ProbingCapturer>(screen);
        controller = std::make_unique<ScrollingCaptureController>(*capturer, poster, x);
    }
    // Runs a capture, doing `then` once its panels are up.
    std::optional<CaptureCoordinator::ScrollingResult> run(const GlobalRect& rect, std::function<void()> then)
    {
        // Queued, so `then` runs from the event loop and not inside the controller's signal, where
        // ending the session would cut into the code that is still emitting.
        const auto connection = QObject::connect(controller.get(), &ScrollingCaptureController::shown,
                                                 [then] { QMetaObject::invokeMethod(qApp, then, Qt::QueuedConnection); });
        auto result = awaitTask(controller->run(rect, display));
        // The same controller may run again, and a connection left behind would carry out this
        // run's action in the next capture as well.
        QObject::disconnect(connection);
        return result;
    }
};

} // namespace

// The screen stands still, so no rows are added to the first frame and the image keeps the area's
// size, 200 by 120.
TEST(ScrollingCaptureControllerTest, CopyAndFinishAnswersTheImageWithTheCopyFollowUp)
{
    Controller c;
    const auto result = c.run(GlobalRect(100, 100, 200, 120), [&] {
        whenStitched(*c.controller->session(), [&] { c.controller->session()->copyAndFinish(); });
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->image.size(), QSize(200, 120));
    EXPECT_EQ(result->followUp, CaptureFollowUp::copy);
    EXPECT_TRUE(logText().contains(QStringLiteral("Scrolling capture: 200\u00d7120, copied")));
    EXPECT_FALSE(c.controller->isRunning());
    EXPECT_EQ(c.controller->windows(), nullptr) << "the panels are gone";
}

TEST(ScrollingCaptureControllerTest, FinishingAnswersNoFollowUpAndCancellingNothing)
{
    Controller c;
    const auto finished = c.run(GlobalRect(100, 100, 200, 120), [&] {
        whenStitched(*c.controller->session(), [&] { c.controller->session()->finish(); });
    });
    ASSERT_TRUE(finished);
    EXPECT_EQ(finished->followUp, std::nullopt);
    // The finished capture has already logged a size line of the same text, so the count before
    // and after is compared.
    const QString before = logText();
    const auto cancelled = c.run(GlobalRect(100, 100, 200, 120), [&] { c.controller->session()->cancel(); });
    EXPECT_FALSE(cancelled);
    EXPECT_EQ(logText().count(QStringLiteral("Scrolling capture: 200\u00d7120")),
              before.count(QStringLiteral("Scrolling capture: 200\u00d7120")))
        << "no size line for a cancelled capture";
}

TEST(ScrollingCaptureControllerTest, ASecondCaptureWhileOneIsOpenGetsNothingAndLeavesTheFirstAlone)
{
    Controller c;
    // The outer optional tells whether the second run came back at all, the inner one is its
    // answer, which must be empty.
    std::optional<std::optional<CaptureCoordinator::ScrollingResult>> second;
    const auto first = c.run(GlobalRect(100, 100, 200, 120), [&] {
        // Started from the first capture's own action, while that session is certain to be open;
        // the first is finished only after the second has been turned down.
        second = awaitTask(c.controller->run(GlobalRect(0, 0, 50, 50), c.display));
        EXPECT_EQ(c.controller->session()->phase(), ScrollingSession::Phase::running);
        whenStitched(*c.controller->session(), [&] { c.controller->session()->finish(); });
    });
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
    EXPECT_TRUE(first);
}

TEST(ScrollingCaptureControllerTest, AnAreaThatCannotBeStreamedSaysSoAndTheNextCaptureWorks)
{
    Controller c;
    // The area lies wholly outside the 1280 by 800 display. The same controller is used again
    // below, which shows that the failure leaves no capture open.
    const auto failed = awaitTask(c.controller->run(GlobalRect(5000, 5000, 100, 100), c.display));
    EXPECT_FALSE(failed);
    EXPECT_EQ(toastTitle(), QStringLiteral("Could not capture the area"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Scrolling capture failed")));
    EXPECT_FALSE(c.controller->isRunning());
    const auto next = c.run(GlobalRect(100, 100, 200, 120), [&] { c.controller->session()->cancel(); });
    EXPECT_FALSE(next);
    EXPECT_FALSE(c.controller->isRunning());
}

// A fractional area shows two roundings: 150.7 by 80.2 is logged as 150 by 80, with the fractions
// cut off, while the image takes in the partly covered pixels and is 151 by 81.
TEST(ScrollingCaptureControllerTest, TheAreaIsResizedBeforeTheStartAndSnapsBackAfterIt)
{
    Controller c;
    const auto result = c.run(GlobalRect(100, 100, 200, 120), [&] {
        ScrollingWindows& windows = *c.controller->windows();
        // The two calls together stand for one drag: the handles are moved, then the change is
        // reported.
        windows.handles().setArea(GlobalRect(100, 100, 150.7, 80.2));
        windows.onResize(GlobalRect(100, 100, 150.7, 80.2));
        EXPECT_TRUE(logText().contains(QStringLiteral("Scrolling capture: area changed to 150\u00d780")));
        c.controller->session()->toggleAutoScroll();  // the capture starts
        windows.handles().setArea(GlobalRect(100, 100, 300, 300));
        windows.onResize(GlobalRect(100, 100, 300, 300));
        EXPECT_EQ(windows.handles().area(), GlobalRect(100, 100, 150.7, 80.2)) << "back to the area captured";
        whenStitched(*c.controller->session(), [&] { c.controller->session()->finish(); });
    });
    ASSERT_TRUE(result);
    EXPECT_EQ(result->image.size(), QSize(151, 81)) << "the new area is the one captured";
}

// X11 streams the area as shown: a bar inside an area as tall as the screen is in every frame,
// so the first frame waits for it. A first frame without it never matches the next ones.
TEST(ScrollingCaptureControllerTest, ABarInsideTheAreaIsDrawnBeforeTheFirstFrame)
{
    Controller c;
    const QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect whole = screen->geometry();
    // Display and area come from the real primary screen, so that the area and the bar's frame
    // below are in the same coordinates.
    c.display = DisplayInfo{1, GlobalRect(whole.x(), whole.y(), whole.width(), whole.height()), 1, 0};
    // Leaves 2 pixels free above and below and 40 at either side, so that the bar finds no room
    // outside. With 800 by 600 available, the area is 720 by 596.
    const QRect tall = screen->availableGeometry().adjusted(40, 2, -40, -2);
    c.capturer->probe = [&] { return c.controller->windows() && c.controller->windows()->bar().hasPainted(); };
    bool inside = false;
    const auto result = c.run(GlobalRect(tall.x(), tall.y(), tall.width(), tall.height()), [&] {
        inside = tall.intersects(c.controller->windows()->barPanel().frameGeometry());
        whenStitched(*c.controller->session(), [&] { c.controller->session()->finish(); });
    });
    ASSERT_TRUE(result);
    // Had the bar been placed outside the area, the check of the first frame would prove nothing.
    ASSERT_TRUE(inside) << "the bar went outside the area";
    ASSERT_TRUE(c.capturer->atFirstFrame);
    EXPECT_TRUE(*c.capturer->atFirstFrame) << "the first frame was read before the bar was drawn";
}

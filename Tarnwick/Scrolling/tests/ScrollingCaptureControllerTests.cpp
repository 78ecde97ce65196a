#include "Tarnwick/Scrolling/ScrollingCaptureController.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Platform/X11/MockScreenCapturer.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Platform/tests/X11/AwaitTask.h"
#include "Tarnwick/Scrolling/AreaHandles.h"
#include "Tarnwick/Scrolling/ScrollingSession.h"
#include "Tarnwick/Scrolling/ScrollingWindows.h"

#include <QFile>
#include <QLabel>

#include <gtest/gtest.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

QString logText()
{
    kestrin::Log::flush();
    QFile file(kestrin::Log::fileURL());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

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
    auto done = std::make_shared<bool>(false);
    QObject::connect(&session, &ScrollingSession::changed, &session, [&session, action, done] {
        if (session.height() > 0 && !std::exchange(*done, true))
            action();
    });
}

struct Controller {
    QImage screen{QSize(1280, 800), QImage::Format_RGB32};
    std::unique_ptr<MockScreenCapturer> capturer;
    StillPoster poster;
    XcbConnection x;
    std::unique_ptr<ScrollingCaptureController> controller;
    DisplayInfo display{1, GlobalRect(0, 0, 1280, 800), 1, 0};

    Controller()
    {
        screen.fill(Qt::darkCyan);
        capturer = std::make_unique<MockScreenCapturer>(screen);
        controller = std::make_unique<ScrollingCaptureController>(*capturer, poster, x);
    }
    // Runs a capture, doing `then` once its panels are up.
    std::optional<CaptureCoordinator::ScrollingResult> run(const GlobalRect& rect, std::function<void()> then)
    {
        const auto connection = QObject::connect(controller.get(), &ScrollingCaptureController::shown,
                                                 [then] { QMetaObject::invokeMethod(qApp, then, Qt::QueuedConnection); });
        auto result = awaitTask(controller->run(rect, display));
        QObject::disconnect(connection);
        return result;
    }
};

} // namespace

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
    std::optional<std::optional<CaptureCoordinator::ScrollingResult>> second;
    const auto first = c.run(GlobalRect(100, 100, 200, 120), [&] {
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
    const auto failed = awaitTask(c.controller->run(GlobalRect(5000, 5000, 100, 100), c.display));
    EXPECT_FALSE(failed);
    EXPECT_EQ(toastTitle(), QStringLiteral("Could not capture the area"));
    EXPECT_TRUE(logText().contains(QStringLiteral("Scrolling capture failed")));
    EXPECT_FALSE(c.controller->isRunning());
    const auto next = c.run(GlobalRect(100, 100, 200, 120), [&] { c.controller->session()->cancel(); });
    EXPECT_FALSE(next);
    EXPECT_FALSE(c.controller->isRunning());
}

TEST(ScrollingCaptureControllerTest, TheAreaIsResizedBeforeTheStartAndSnapsBackAfterIt)
{
    Controller c;
    const auto result = c.run(GlobalRect(100, 100, 200, 120), [&] {
        ScrollingWindows& windows = *c.controller->windows();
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

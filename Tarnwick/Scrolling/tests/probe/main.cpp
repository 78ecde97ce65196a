// Runs one scrolling capture with the live services on the display it is started on, on
// an area given in global points, and saves what it answers. One line per event on its
// standard output; it quits when its standard input closes.
//
//   scrolling_probe <x> <y> <w> <h> <result PNG> [--auto]
//
//   "shown <area>|<bar>|<preview or ->|<handle>;<handle>;<handle>;<handle>"  panels up (x,y,w,h each)
//   "button <x>,<y>"                                                          the middle of Auto-scroll, global, once on screen
//   "keyboard <ours or elsewhere>"                                            once the bar was brought forward: whether it has the keyboard
//   "stitched"                                                                the first frame is in the image
//   "result <w>x<h> followUp=<case or none>"                                 the stitched image, saved
//   "nothing"                                                                 no image
//   "toast <title>"                                                           the toast on screen at the end
//   "autoScroll off <toast title>"                                            auto-scroll stopped while the capture runs
//   "notice <window id> <x,y,w,h>"                                            then the toast's window and frame, if any
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "Tarnwick/Core/RawEnum.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/LiveScrollPosting.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "Tarnwick/Scrolling/AreaHandles.h"
#include "Tarnwick/Scrolling/ScrollingCaptureController.h"
#include "Tarnwick/Scrolling/ScrollingSession.h"
#include "Tarnwick/Scrolling/ScrollingViews.h"
#include "Tarnwick/Scrolling/ScrollingWindows.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <unistd.h>

using namespace tarnwick;

namespace {

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QByteArray text(const QRect& r)
{
    return QByteArray::number(r.x()) + ',' + QByteArray::number(r.y()) + ',' + QByteArray::number(r.width()) + ','
        + QByteArray::number(r.height());
}

QByteArray panels(ScrollingWindows& windows, const QRect& area)
{
    QByteArray line = text(area) + '|' + text(windows.barPanel().frameGeometry()) + '|';
    line += windows.previewPanel().isVisible() ? text(windows.previewPanel().frameGeometry()) : QByteArray("-");
    line += '|';
    for (auto corner : {AreaHandles::Corner::topLeft, AreaHandles::Corner::topRight, AreaHandles::Corner::bottomLeft,
                        AreaHandles::Corner::bottomRight})
        line += text(windows.handles().panel(corner)->frameGeometry()) + ';';
    return line;
}

QCoro::Task<> capture(ScrollingCaptureController& controller, GlobalRect rect, DisplayInfo display, QString path)
{
    auto running = controller.run(rect, display);
    const auto result = co_await running;
    if (!result) {
        say("nothing");
    } else {
        result->image.save(path);
        say("result " + QByteArray::number(result->image.width()) + 'x' + QByteArray::number(result->image.height())
            + " followUp=" + (result->followUp ? rawValue(*result->followUp).toUtf8() : QByteArray("none")));
    }
    if (const auto toast = kestrin::Toast::current()) {
        const auto* title = toast->panel().findChild<QLabel*>(QStringLiteral("toastTitle"));
        say("toast " + (title ? title->text().toUtf8() : QByteArray()));
    }
    say("idle");
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&input] {
        char buffer[64];
        if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
            input.setEnabled(false);
            QApplication::quit();
        }
    });
    const QStringList arguments = app.arguments();
    if (arguments.size() < 6)
        return 2;
    const GlobalRect rect(arguments[1].toDouble(), arguments[2].toDouble(), arguments[3].toDouble(),
                          arguments[4].toDouble());
    XcbConnection x;
    LiveScreenCapturer capturer(x);
    LiveScrollPosting scroller(x);
    const auto display = CoordinateSpace::display(GlobalPoint{rect.midX(), rect.midY()}, LiveDisplayProvider(x).displays());
    if (!display)
        return 3;
    ScrollingCaptureController controller(capturer, scroller, x);
    const bool automatic = arguments.contains(QStringLiteral("--auto"));
    QObject::connect(&controller, &ScrollingCaptureController::shown, [&] {
        const QRect area(int(rect.minX()), int(rect.minY()), int(rect.width()), int(rect.height()));
        say("shown " + panels(*controller.windows(), area));
        // Told once the bar is on screen: a click sent before that lands on whatever is below.
        QPushButton* button = controller.windows()->bar().autoScrollButton();
        auto* untilExposed = new QTimer(button);
        untilExposed->setInterval(10);
        QObject::connect(untilExposed, &QTimer::timeout, button, [button, untilExposed] {
            const QWindow* window = button->window()->windowHandle();
            if (!window || !window->isExposed())
                return;
            untilExposed->stop();
            const QPoint middle = button->mapToGlobal(button->rect().center());
            say("button " + QByteArray::number(middle.x()) + ',' + QByteArray::number(middle.y()));
        });
        untilExposed->start();
        ScrollingWindows* windows = controller.windows();
        auto* untilActivated = new QTimer(button);
        untilActivated->setInterval(10);
        QObject::connect(untilActivated, &QTimer::timeout, button, [windows, untilActivated] {
            if (!windows->hasActivated())
                return;
            untilActivated->stop();
            say(QByteArray("keyboard ") + (windows->barPanel().isActiveWindow() ? "ours" : "elsewhere"));
        });
        untilActivated->start();
        ScrollingSession* session = controller.session();
        QObject::connect(session, &ScrollingSession::changed, session, [session, said = false]() mutable {
            if (session->height() > 0 && !std::exchange(said, true))
                say("stitched");
        });
        QObject::connect(session, &ScrollingSession::changed, session, [session, wasOn = false]() mutable {
            const bool on = session->isAutoScrolling();
            if (std::exchange(wasOn, on) && !on && session->phase() == ScrollingSession::Phase::running) {
                const auto toast = kestrin::Toast::current();
                const auto* title = toast ? toast->panel().findChild<QLabel*>(QStringLiteral("toastTitle")) : nullptr;
                say("autoScroll off " + (title ? title->text().toUtf8() : QByteArray()));
                if (toast)
                    say("notice " + QByteArray::number(quint64(toast->panel().internalWinId())) + ' '
                        + text(toast->panel().frameGeometry()));
            }
        });
        if (automatic)
            session->toggleAutoScroll();
    });
    [[maybe_unused]] const auto running = capture(controller, rect, *display, arguments[5]);
    return QApplication::exec();
}

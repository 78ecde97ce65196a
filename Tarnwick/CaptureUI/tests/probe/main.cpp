// Runs one capture with the live services on the display it is started on, so that a
// test can drive the selection overlay with the real pointer and keyboard on a private
// desktop. Reports one line per event on its standard output and quits when its
// standard input closes.
//
//   captureui_probe <mode> <follow-up> <folder> [--scales NAME=S;NAME=S] [--cover]
//     mode: a CaptureMode raw name, or "record-area" / "record-window" for the choice of
//     what to record. Each delivered picture is written to <folder> as a PNG.
//
//   "ready"                 the services are up and the capture is starting
//   "overlay shown"         the overlay's panels are up (the keyboard has been tried once)
//   "overlay painted"       every panel of the overlay has painted its display
//   "keyboard held"         the overlay holds the keyboard
//   "delivered <file> mode=<m> size=<w>x<h> scale=<s> display=<id> rect=<x>,<y>,<w>,<h>"
//   "target <case> <x>,<y>,<w>,<h>"   the chosen recording target
//   "toast <title>|<detail>"          the toast on screen when the capture ended
//   "idle"                  the capture has ended
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureUI/CaptureCoordinator.h"
#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/Core/RawEnum.h"
#include "Tarnwick/Desktop/DesktopIconCover.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LivePermissionChecker.h"
#include "Tarnwick/Platform/X11/CursorPosition.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/LiveWindowLister.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace tarnwick;

namespace {

void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

QByteArray rectText(const GlobalRect& r)
{
    return QByteArray::number(r.minX()) + ',' + QByteArray::number(r.minY()) + ',' + QByteArray::number(r.width())
        + ',' + QByteArray::number(r.height());
}

// Writes each delivered picture to a folder and says what it was given.
class FolderDelivery final : public CaptureDelivering {
public:
    explicit FolderDelivery(QString folder) : m_folder(std::move(folder)) { }

    QCoro::Task<CaptureResult<Delivery>> deliver(CapturedImage capture, std::optional<bool>,
                                                 std::optional<bool>) override
    {
        const QString file = QDir(m_folder).filePath(QStringLiteral("capture-%1.png").arg(++m_count));
        if (!capture.image.save(file, "PNG"))
            co_return CaptureError::writeFailed(file);
        say("delivered " + file.toUtf8() + " mode=" + rawValue(capture.mode).toUtf8() + " size="
            + QByteArray::number(capture.image.width()) + 'x' + QByteArray::number(capture.image.height())
            + " scale=" + QByteArray::number(capture.scale) + " display="
            + QByteArray::number(capture.displayID.value_or(0)) + " rect="
            + rectText(capture.sourceRect.value_or(GlobalRect())));
        CaptureItem item;
        item.historyURL = QUrl::fromLocalFile(file);
        co_return Delivery{item, std::nullopt, std::nullopt};
    }
    QString suggestedFileName(const CaptureItem&) const override { return QStringLiteral("capture.png"); }
    QString saveFolder() const override { return m_folder; }
    QCoro::Task<CaptureResult<CaptureItem>> save(CaptureItem item, QUrl) override { co_return item; }

private:
    QString m_folder;
    int m_count = 0;
};

void sayToast()
{
    const auto toast = kestrin::Toast::current();
    if (!toast)
        return;
    const auto text = [&](const char* name) {
        const auto* label = toast->panel().findChild<QLabel*>(QString::fromLatin1(name));
        return label ? label->text().simplified().toUtf8() : QByteArray();
    };
    say("toast " + text("toastTitle") + '|' + text("toastDetail"));
}

QCoro::Task<> chooseTarget(CaptureCoordinator& coordinator, RecordMode mode)
{
    auto choosing = coordinator.chooseRecordingTarget(mode);
    const std::optional<RecordingTarget> target = co_await choosing;
    if (target)
        say("target " + target->caseName().toUtf8() + ' ' + rectText(target->frame()));
    say("idle");
}

} // namespace

int main(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    const qsizetype scales = arguments.indexOf(QStringLiteral("--scales"));
    if (scales >= 0 && scales + 1 < arguments.size())
        qputenv("QT_SCREEN_SCALE_FACTORS", arguments[scales + 1].toUtf8());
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
    if (arguments.size() < 3)
        return 2;
    const QString mode = arguments[0];
    const auto followUp = fromRawValue<CaptureFollowUp>(arguments[1]);
    if (!followUp)
        return 2;

    XcbConnection x;
    LiveScreenCapturer capturer(x);
    LiveDisplayProvider displays(x);
    LiveWindowLister windows(x);
    kestrin::UserDefaults defaults;
    LivePermissionChecker permissions(defaults);
    DesktopIconCover desktop(x);
    SettingsStore settings(defaults);
    if (arguments.contains(QStringLiteral("--cover")))
        settings.changeHistory([](HistorySettings& h) { h.hideDesktopIcons = true; });
    FolderDelivery library(arguments[2]);

    CapturePrompts prompts = CapturePrompts::live();
    prompts.showOverlay = [](OverlayController& overlay, std::optional<GlobalPoint> cursor) {
        QObject::connect(&overlay, &OverlayController::painted, [] { say("overlay painted"); });
        QObject::connect(&overlay, &OverlayController::keyboardHeld, [] { say("keyboard held"); });
        overlay.show(cursor);
        say("overlay shown");
    };
    CaptureCoordinator coordinator(
        CaptureServices(capturer, displays, windows, permissions, desktop,
                        [&x](GlobalPoint to) { CursorPosition::move(x, to); }),
        settings, library, [] { say("permission missing"); }, prompts);
    QObject::connect(&coordinator, &CaptureCoordinator::busyChanged, [](bool busy) {
        if (!busy) {
            sayToast();
            say("idle");
        }
    });
    say("ready");
    if (mode == u"record-area" || mode == u"record-window") {
        [[maybe_unused]] const auto choosing =
            chooseTarget(coordinator, mode == u"record-area" ? RecordMode::area : RecordMode::window);
    } else {
        const auto captureMode = fromRawValue<CaptureMode>(mode);
        if (!captureMode)
            return 2;
        coordinator.start(*captureMode, *followUp);
    }
    return QApplication::exec();
}

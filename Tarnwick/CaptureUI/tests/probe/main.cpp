// Runs one capture with the live services on the display it is started on, so that a
// test can drive the selection overlay with the real pointer and keyboard on a private
// desktop. Reports one line per event on its standard output and quits when its
// standard input closes.
//
//   captureui_probe <mode> <follow-up> [--scales NAME=S;NAME=S] [--screenshot JSON] [--cover]
//     mode: a CaptureMode raw name, or "record-area" / "record-window" for the choice of
//     what to record. The capture library delivers into the history of $XDG_DATA_HOME, to
//     the clipboard (served while the probe runs) and to the save folder. --screenshot
//     changes fields of the screenshot settings (the shutter sound is off).
//
//   "ready"                 the services are up and the capture is starting
//   "overlay shown"         the overlay's panels are up (the keyboard has been tried once)
//   "overlay painted"       every panel of the overlay has painted its display
//   "keyboard held"         the overlay holds the keyboard
//   "delivered <history file> mode=<m> size=<w>x<h> scale=<s> display=<id> rect=<x>,<y>,<w>,<h> saved=<file>"
//   "target <case> <x>,<y>,<w>,<h>"   the chosen recording target
//   "toast <title>|<detail>"          the toast on screen when the capture ended
//   "idle"                  the capture has ended
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "KestrinKit/KestrinSystem/Toast.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/CaptureUI/CaptureCoordinator.h"
#include "Tarnwick/CaptureUI/LibraryDelivery.h"
#include "Tarnwick/CaptureUI/OverlayController.h"
#include "Tarnwick/Core/RawEnum.h"
#include "Tarnwick/Desktop/DesktopIconCover.h"
#include "Tarnwick/Platform/Storage/AppFolders.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/Platform/System/LivePasteboard.h"
#include "Tarnwick/Platform/System/SoundPlaying.h"
#include "Tarnwick/Platform/System/LivePermissionChecker.h"
#include "Tarnwick/Platform/X11/CursorPosition.h"
#include "Tarnwick/Platform/X11/LiveDisplayProvider.h"
#include "Tarnwick/Platform/X11/LiveScreenCapturer.h"
#include "Tarnwick/Platform/X11/LiveWindowLister.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"
#include "tests/support/ProbeSide.h"

#include <QApplication>
#include <QJsonDocument>
#include <QLabel>
#include <QTimer>

using namespace tarnwick;

namespace {

using brackwen::testing::say;

QByteArray rectText(const GlobalRect& r)
{
    return QByteArray::number(r.minX()) + ',' + QByteArray::number(r.minY()) + ',' + QByteArray::number(r.width())
        + ',' + QByteArray::number(r.height());
}

// The shutter stays quiet in tests.
class Silence final : public SoundPlaying {
public:
    void play(CaptureSound) override { }
};

void sayDelivered(const CaptureItem& item)
{
    const CaptureRecord& record = item.record;
    say("delivered " + item.historyURL.toLocalFile().toUtf8() + " mode=" + record.mode.toUtf8() + " size="
        + QByteArray::number(record.pixelWidth) + 'x' + QByteArray::number(record.pixelHeight)
        + " scale=" + QByteArray::number(record.scale) + " display=" + QByteArray::number(item.displayID.value_or(0))
        + " rect=" + rectText(item.sourceRect.value_or(GlobalRect())) + " saved="
        + record.savedFile.value_or(QString()).toUtf8());
}

ScreenshotSettings changed(const ScreenshotSettings& settings, const QByteArray& json)
{
    QJsonObject merged = settings.toJson();
    const QJsonObject changes = QJsonDocument::fromJson(json).object();
    for (auto it = changes.begin(); it != changes.end(); ++it)
        merged.insert(it.key(), it.value());
    return ScreenshotSettings::fromJson(merged).value_or(settings);
}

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
    const brackwen::testing::QuitWhenInputCloses endOnClosedInput;
    if (arguments.size() < 2)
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
    settings.changeScreenshot([](ScreenshotSettings& s) { s.playSound = false; });
    const qsizetype screenshot = arguments.indexOf(QStringLiteral("--screenshot"));
    if (screenshot >= 0 && screenshot + 1 < arguments.size())
        settings.setScreenshot(changed(settings.screenshot(), arguments[screenshot + 1].toUtf8()));
    LivePasteboard pasteboard;
    const LiveCaptureStore store(AppFolders::current().historyRoot());
    Silence sound;
    CaptureLibrary captureLibrary(pasteboard, store, sound, settings, CaptureLibrary::defaultTemporaryRoot());
    LibraryDelivery library(captureLibrary);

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
    coordinator.setOnDelivered([](const CaptureItem& item, const std::optional<QImage>&, PostCaptureRoute) {
        sayDelivered(item);
    });
    QObject::connect(&coordinator, &CaptureCoordinator::busyChanged, [](bool busy) {
        if (!busy) {
            sayToast();
            say("idle");
        }
    });
    // As the application does a second after launch, when asked: the overlay readied first.
    if (arguments.contains(QStringLiteral("--prepared"))) {
        coordinator.prepare();
        while (coordinator.isPreparing())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        say("readied");
    }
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

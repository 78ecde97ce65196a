// Records a corner of the screen into the file named by its argument until it is killed;
// prints "recording" once capture runs. The recorder tests kill it to see what a crash
// leaves behind.
#include "Tarnwick/Platform/Media/LiveScreenRecorder.h"
#include "Tarnwick/Platform/X11/ScreenLayout.h"
#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

using namespace tarnwick;

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    if (argc < 2)
        return 2;
    XcbConnection x;
    const auto displays = ScreenLayout::current(x).displays();
    if (displays.isEmpty())
        return 3;
    LiveScreenRecorder recorder(x);
    RecordingOptions options;
    options.target = RecordingTarget{RecordingTarget::Area{GlobalRect(0, 0, 320, 240), displays.first()}};
    options.settings.framesPerSecond = 30;
    options.settings.quality = RecordingSettings::Quality::standard;
    options.fileURL = QString::fromLocal8Bit(argv[1]);
    QTimer::singleShot(0, [&] {
        recorder.start(options, [](const RecordingEvent&) {}).then([](std::optional<CaptureError> error) {
            if (error)
                QCoreApplication::exit(4);
            std::puts("recording");
            std::fflush(stdout);
        });
    });
    return application.exec();
}

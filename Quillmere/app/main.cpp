// brackwen: the application. A second start hands its files to the running instance.
#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/ExposePaintFilter.h"
#include "Quillmere/AppDelegate.h"
#include "Quillmere/CommandLine.h"
#include "Quillmere/QtMessageLog.h"
#include "Quillmere/SingleInstance.h"
#include "Quillmere/TrayIcons.h"
#include "Tarnwick/Platform/Text/TextReaderService.h"
#include "Tarnwick/SharedUI/ToolBarIconsStyle.h"

#include <QApplication>
#include <QDir>
#include <QThreadPool>

#include <cstdio>
#include <malloc.h>

using namespace quillmere;

namespace {

constexpr int readerArenaCount = 4;
// How long a thread of the global pool waits idle for more work before it ends.
constexpr int pooledThreadIdleMs = 5000;

int answer(const QString& text, FILE* stream, int status)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    return status;
}

QStringList argumentsOf(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char** argv)
{
    const CommandLine commandLine = CommandLine::parse(argumentsOf(argc, argv), QDir::currentPath());
    // glibc gives every thread that allocates an arena of its own, up to eight per core, and
    // keeps what was freed in each: the text readers alone left 20 MB an arena behind. A few
    // arenas keep the readers quick (bench_text_recognition). The application's threads share
    // the main arena, the only one whose free top malloc_trim gives back: the others kept 2-4 MB
    // after captures. Before any thread starts; MALLOC_ARENA_MAX still has the last word.
    if (!qEnvironmentVariableIsSet("MALLOC_ARENA_MAX"))
        mallopt(M_ARENA_MAX, commandLine.request == CommandLine::Request::readText ? readerArenaCount : 1);
    switch (commandLine.request) {
    case CommandLine::Request::help:
        return answer(CommandLine::helpText(), stdout, 0);
    case CommandLine::Request::version:
        return answer(CommandLine::versionText() + QLatin1Char('\n'), stdout, 0);
    case CommandLine::Request::invalid:
        return answer(commandLine.error + QStringLiteral("\n\n") + CommandLine::helpText(), stderr, 2);
    case CommandLine::Request::readText:
        return tarnwick::TextReaderService::run(argc, argv);
    case CommandLine::Request::launch:
        break;
    }

    // Every service works on the X display: the windows must be there too, also where a
    // Wayland session offers X11 beside it.
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Before the application object, so that a display that cannot be opened is in the log.
    QtMessageLog::install();
    QApplication application(argc, argv);
    // The global pool takes a thread per core for a burst of work (Qt's raster engine spreads
    // large fills over it: the selection overlay readied at launch does it). Idle threads
    // ending soon after keep the memory at rest from growing with the machine's cores.
    QThreadPool::globalInstance()->setExpiryTimeout(pooledThreadIdleMs);
    kestrin::ExposePaintFilter::install(application);
    // The application owns its style.
    QApplication::setStyle(new tarnwick::ToolBarIconsStyle);
    QApplication::setApplicationDisplayName(kestrin::AppInfo::main().bundleName);
    // The settings window's sidebar shows it.
    QApplication::setApplicationVersion(kestrin::AppInfo::main().shortVersion);
    QApplication::setDesktopFileName(kestrin::AppInfo::main().bundleIdentifier);
    // Every window and the About pane show it.
    QApplication::setWindowIcon(quillmere::TrayIcons::application());
    QApplication::setQuitOnLastWindowClosed(false);

    SingleInstance instance;
    if (!commandLine.isTrial()) {
        switch (instance.start(commandLine.documents)) {
        case SingleInstance::Start::first:
            break;
        case SingleInstance::Start::handedOver:
            return 0;
        case SingleInstance::Start::noAnswer:
            return answer(QStringLiteral("Brackwen is running already but does not answer.\n"), stderr, 1);
        }
    }

    AppDelegate delegate;
    if (delegate.applicationDidFinishLaunching(commandLine.arguments)) {
        QObject::connect(&instance, &SingleInstance::requested, &delegate, [&delegate](const QList<QUrl>& documents) {
            if (documents.isEmpty())
                delegate.applicationShouldHandleReopen();
            else
                delegate.open(documents);
        });
        delegate.open(commandLine.documents);
    }
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, [&delegate] {
        delegate.applicationWillTerminate();
    });
    const int status = QApplication::exec();
    kestrin::Log::flush();
    return status;
}

// A child process for the crash tests: it starts a report client (or the whole reporter
// with its trial switches) and then crashes in the way it is told.
//
//   kestrin_crasher client <queue folder> <crash folder> <dsn> segv|bus|fpe|ill|abort|exception|race
//   kestrin_crasher trial <dsn or ""> <switches...>
//   kestrin_crasher log <lines> exit|return   (logs, then ends by exit() or by leaving main)

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"
#include "KestrinKit/KestrinDiagnostics/ReportsTestCommands.h"

#include <QCoreApplication>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

volatile int g_zero = 0;
volatile int g_seven = 7;
volatile int* volatile g_nowhere = nullptr;

[[noreturn]] void throwUncaught()
{
    throw std::logic_error("child gave up");
}

void uncaughtException() noexcept
{
    throwUncaught();
}

// Several threads fault at the same moment; the first to record must finish its record.
void raceOfFaults()
{
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&go] {
            while (!go.load()) { }
            *g_nowhere = 1;
        });
    }
    go = true;
    for (std::thread& thread : threads)
        thread.join();
}

int crash(const QString& how)
{
    if (how == u"segv")
        *g_nowhere = 1;
    else if (how == u"bus")
        raise(SIGBUS);
    else if (how == u"fpe")
        return g_seven / g_zero;
    else if (how == u"ill")
        __builtin_trap();
    else if (how == u"abort")
        std::abort();
    else if (how == u"exception")
        uncaughtException();
    else if (how == u"race")
        raceOfFaults();
    return 3; // still alive: the test fails on the status
}

int runClient(const QStringList& args)
{
    kestrin::ReportOptions options;
    options.queueFolder = args.value(0);
    options.crashFolder = args.value(1);
    options.dsn = args.value(2);
    options.environment = QStringLiteral("development");
    options.release = QStringLiteral("crasher@1");
    options.hangTimeout.reset();
    const auto client = kestrin::ReportClient::start(options);
    if (!client)
        return 2;
    client->setTag(QStringLiteral("child"), QStringLiteral("yes"));
    client->setContext(QStringLiteral("mac"), QJsonObject{{QStringLiteral("model"), QStringLiteral("Test Box")}});
    return crash(args.value(3));
}

int runTrial(QCoreApplication& app, const QStringList& args)
{
    kestrin::AppInfo info;
    info.bundleIdentifier = QStringLiteral("com.fenwold.quillmere.test");
    info.bundleName = QStringLiteral("Brackwen");
    info.shortVersion = QStringLiteral("1.0");
    info.buildNumber = QStringLiteral("5");
    kestrin::ErrorReporter reporter(info);
    reporter.configure(args.value(0));
    if (!kestrin::ReportsTestCommands::run(args.mid(1), reporter))
        return 99;
    return app.exec();
}

} // namespace

int logAndEnd(const QStringList& args)
{
    const int lines = args.value(0).toInt();
    for (int i = 1; i <= lines; ++i)
        kestrin::Log::info(QStringLiteral("line %1 of %2").arg(i).arg(lines));
    if (args.value(1) == u"exit")
        std::exit(0); // the application object is never destroyed
    return 0;
}

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"log")
        return logAndEnd(args.mid(1));
    if (args.value(0) == u"client")
        return runClient(args.mid(1));
    if (args.value(0) == u"trial")
        return runTrial(app, args.mid(1));
    return 2;
}

// A child process for the crash tests: it starts a report client (or the whole reporter
// with its trial switches) and then crashes in the way it is told.
//
//   kestrin_crasher client <queue folder> <crash folder> <dsn> segv|bus|fpe|ill|abort|exception
//   kestrin_crasher trial <dsn or ""> <switches...>

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"
#include "KestrinKit/KestrinDiagnostics/ReportsTestCommands.h"

#include <QCoreApplication>

#include <csignal>
#include <cstdlib>
#include <stdexcept>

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

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"client")
        return runClient(args.mid(1));
    if (args.value(0) == u"trial")
        return runTrial(app, args.mid(1));
    return 2;
}

/*
 * Runs the command line switches that send a trial report or crash on purpose, and checks the
 * exit, the printed text and what a loopback server received. Since a switch ends the process,
 * runTrial() starts the crasher program as a child and hands back a ChildRun. What the child could
 * not deliver stays on disk, and a second ErrorReporter in the test process plays the next launch
 * and sends it. That works only while parent and child agree on the app's name and the cache
 * folder.
 */
#include "KestrinKit/KestrinDiagnostics/ReportsTestCommands.h"

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"

#include "LoopbackReportServer.h"

#include <QFile>
#include <QJsonArray>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrin;
using namespace kestrin::testing;
using namespace std::chrono_literals;

namespace {

// Check finished first: after a timeout the other fields do not describe a process that has ended.
struct ChildRun {
    bool finished = false;
    QProcess::ExitStatus status = QProcess::NormalExit;
    int code = -1;
    QString output;
};

// The child makes an ErrorReporter for "Brackwen" (not from a build tree), configures it
// with `dsn` and hands `switches` to ReportsTestCommands, then runs its event loop.
ChildRun runTrial(const QString& dsn, const QStringList& switches,
                  const QString& program = QStringLiteral(KESTRIN_CRASHER_PATH))
{
    // Outlives child, which is declared later, and removes whatever the child leaves in its
    // working folder.
    QTemporaryDir workDir;
    QProcess child;
    child.setWorkingDirectory(workDir.path());
    // An empty dsn still takes its place as an argument, so the child does not mistake the first
    // switch for it.
    child.start(program, QStringList{QStringLiteral("trial"), dsn} + switches);
    ChildRun run;
    run.finished = child.waitForFinished(60000);
    run.status = child.exitStatus();
    run.code = child.exitCode();
    run.output = QString::fromUtf8(child.readAllStandardOutput());
    return run;
}

AppInfo brackwen()
{
    AppInfo app;
    app.bundleIdentifier = QStringLiteral("com.fenwold.quillmere");
    // Equals the child's bundle name and is part of the crash folder path below; the identifiers
    // differ, as the child's ends in .test.
    app.bundleName = QStringLiteral("Brackwen");
    return app;
}

} // namespace

TEST(ReportsTestCommandsTests, WithoutASwitchNothingIsHandled)
{
    ErrorReporter reporter(brackwen());
    reporter.configure(QStringLiteral("http://k@127.0.0.1:9/1"));
    // A switch must match as a whole: --crashes is longer than the crash switch and -crash lacks a
    // dash.
    EXPECT_FALSE(ReportsTestCommands::run({QStringLiteral("brackwen"), QStringLiteral("--crashes"), QStringLiteral("-crash")}, reporter));
    EXPECT_EQ(reporter.gateSwitch(), ErrorReporter::Gate::Switch::undecided);
}

TEST(ReportsTestCommandsTests, WithoutEndpointEitherSwitchOnlyWarnsAndQuits)
{
    for (const char* trialSwitch : {ReportsTestCommands::sendSwitch, ReportsTestCommands::crashSwitch}) {
        const ChildRun run = runTrial(QString(), {QString::fromLatin1(trialSwitch)});
        ASSERT_TRUE(run.finished) << trialSwitch;
        // Even the crash switch must end normally here: without an endpoint it does not crash.
        EXPECT_EQ(run.status, QProcess::NormalExit) << trialSwitch;
        EXPECT_NE(run.code, 0) << trialSwitch << ": nothing was tried";
        // The child also ends with a non-zero code, 99, when run() handles no switch; the warning
        // at the start of the output tells the two apart.
        EXPECT_TRUE(run.output.startsWith(QStringLiteral("⚠️"))) << trialSwitch << ": " << run.output.toStdString();
    }
}

TEST(ReportsTestCommandsTests, UndeliveredTrialReportSaysSoAndFails)
{
    QString downDsn;
    {
        LoopbackReportServer server;
        server.stop();
        // The server is stopped but its address is kept, so the child gets a well-formed dsn that
        // nobody answers.
        downDsn = server.dsn();
    }
    const ChildRun run = runTrial(downDsn, {QString::fromLatin1(ReportsTestCommands::sendSwitch)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("❌"))) << run.output.toStdString();
    EXPECT_FALSE(run.output.contains(QStringLiteral("отправлен —")));
}

TEST(ReportsTestCommandsTests, DeliveredTrialReportSaysSentWithTheEnvironment)
{
    LoopbackReportServer server;
    const ChildRun run = runTrial(server.dsn(), {QString::fromLatin1(ReportsTestCommands::sendSwitch)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.code, 0);
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("✅"))) << run.output.toStdString();
    EXPECT_TRUE(run.output.trimmed().endsWith(
        QStringLiteral("(production): копия не из папки сборки — отчёт выглядит как от пользователя")))
        << run.output.toStdString();
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    const QJsonObject event = envelopes[0].event();
    EXPECT_EQ(event[QStringLiteral("message")][QStringLiteral("formatted")].toString(), QStringLiteral("Тестовый отчёт из командной строки"));
    EXPECT_EQ(event[QStringLiteral("environment")].toString(), QStringLiteral("production"));
}

// Without its network module the report cannot go: the trial says so, and the report waits
// in the queue for a launch that can send it.
TEST(ReportsTestCommandsTests, WithoutTheNetworkModuleTheReportWaitsForTheNextStart)
{
    LoopbackReportServer server;
    const ChildRun run = runTrial(server.dsn(), {QString::fromLatin1(ReportsTestCommands::sendSwitch)},
                                  QStringLiteral(KESTRIN_CRASHER_OFFLINE_PATH));
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::NormalExit);
    EXPECT_EQ(run.code, 1);
    EXPECT_TRUE(run.output.startsWith(QStringLiteral("❌"))) << run.output.toStdString();
    // Nothing has arrived so far, so the envelope found below can only come from the queue the
    // child left.
    EXPECT_TRUE(server.requests().empty());

    ErrorReporter nextLaunch(brackwen());
    nextLaunch.configure(server.dsn());
    nextLaunch.setEnabled(true);
    // The server is asked only after flush() has succeeded, otherwise the report might still be on
    // its way.
    ASSERT_TRUE(nextLaunch.flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].event()[QStringLiteral("message")][QStringLiteral("formatted")].toString(),
              QStringLiteral("Тестовый отчёт из командной строки"));
}

TEST(ReportsTestCommandsTests, CrashWinsAndItsRecordIsSentAtTheNextStart)
{
    LoopbackReportServer server;
    // The send switch is given first and must still lose to the crash switch.
    const ChildRun run = runTrial(server.dsn(), {QString::fromLatin1(ReportsTestCommands::sendSwitch),
                                                 QString::fromLatin1(ReportsTestCommands::crashSwitch)});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.status, QProcess::CrashExit);
    EXPECT_TRUE(server.requests().empty()) << "the crash path sends no trial report";

    // Names the folder the child wrote to: it inherits this process's environment and so resolves
    // the same cache location.
    const QString record = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
        + QStringLiteral("/kestrin-crashes/Brackwen/") + QLatin1String(ReportClient::crashFileName);
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << record.toStdString();
    const QByteArray contents = file.readAll();
    // The record has one keyword with its value per line, and the exception's type is followed
    // directly by its message.
    EXPECT_TRUE(contents.contains("exception std::runtime_error\nmessage Проверка отчёта о падении (--crash)\n"))
        << contents.constData();
    file.close();

    ErrorReporter nextLaunch(brackwen());
    nextLaunch.configure(server.dsn());
    nextLaunch.setEnabled(true);
    ASSERT_TRUE(nextLaunch.flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    const QJsonObject exception =
        envelopes[0].event()[QStringLiteral("exception")][QStringLiteral("values")].toArray().first().toObject();
    EXPECT_EQ(exception[QStringLiteral("value")].toString(), QStringLiteral("Проверка отчёта о падении (--crash)"));
    // An uncaught exception ends in std::terminate, and the report names that as the mechanism
    // instead of a signal.
    EXPECT_EQ(exception[QStringLiteral("mechanism")][QStringLiteral("type")].toString(), QStringLiteral("terminate"));
}

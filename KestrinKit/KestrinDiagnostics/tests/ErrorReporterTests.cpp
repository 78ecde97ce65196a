/*
 * Drives ErrorReporter from the caller's side and checks what reaches a loopback server and the
 * log file. The rule tests call its functions for grouping, hashing and folder names directly. The
 * fixture tests give the reporter the server's address, switch it on, report, flush the queue and
 * read back the received envelopes. The gate starts undecided, and several tests depend on whether
 * a report comes before or after the switch is set. Reports made on other threads also need the
 * main thread's events to run before they can be delivered.
 */
#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"

#include "LoopbackReportServer.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include "EventLoopWait.h"
#include <QThread>

#include <gtest/gtest.h>

#include <thread>

using namespace kestrin;
using namespace kestrin::testing;
using namespace std::chrono_literals;

namespace {

// The bundle name also decides the crash folder, so the previous-launch test must write to
// kestrin-crashes/Brackwen to be noticed.
AppInfo testApp()
{
    AppInfo app;
    app.bundleIdentifier = QStringLiteral("com.fenwold.quillmere");
    app.bundleName = QStringLiteral("Brackwen"); // the log writes under the running build's name
    app.shortVersion = QStringLiteral("1.2");
    app.buildNumber = QStringLiteral("7");
    return app;
}

// A missing key at either step gives an empty string, so a malformed event fails the comparison
// instead of stopping the test.
QString messageOf(const QJsonObject& event)
{
    return event[QStringLiteral("message")][QStringLiteral("formatted")].toString();
}

// Gives each test its own server and a reporter that is neither configured nor switched on. Tests
// of the undecided and off states skip switchOn() and take these steps themselves.
class ErrorReporterTest : public ::testing::Test {
protected:
    // The address has to come first: without one, setEnabled(true) leaves the reporter off. A
    // failed assertion here leaves only this function, and the test body still goes on.
    void switchOn()
    {
        reporter.configure(server.dsn());
        reporter.setEnabled(true);
        ASSERT_TRUE(reporter.isEnabled());
    }

    // Everything the server got once the reporter has delivered its queue.
    std::vector<QJsonObject> deliveredEvents()
    {
        // Waits up to ten seconds. A timeout is recorded as a failure, yet the events that did
        // arrive are still returned. The list covers everything since the server started, so a
        // second call returns the earlier events again.
        EXPECT_TRUE(reporter.flush(10s));
        std::vector<QJsonObject> events;
        for (const auto& envelope : server.envelopes())
            events.push_back(envelope.event());
        return events;
    }

    // Counts lines, not occurrences, over the whole file. An exact expectation therefore needs a
    // log without matching lines from before. A file that cannot be opened counts as zero.
    static int logLinesContaining(const QString& text)
    {
        // Lines still waiting to be written would be missing from the count.
        Log::flush();
        QFile file(Log::fileURL(testApp()));
        if (!file.open(QIODevice::ReadOnly))
            return 0;
        return int(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(text).size());
    }

    // Declared before the reporter, hence destroyed after it: the reporter can still reach the
    // server while it shuts down.
    LoopbackReportServer server;
    ErrorReporter reporter{testApp()};
};

} // namespace

TEST(ErrorReporterRulesTests, Environment)
{
    struct Case {
        const char* identifier;
        const char* buildDir;
        const char* executable;
        const char* environment;
    };
    // Either sign is enough for development: an identifier ending in .dev, or an executable below
    // the build folder.
    const Case cases[] = {
        {"com.fenwold.quillmere", "/src/b", "/usr/bin/brackwen", "production"},
        {"com.fenwold.quillmere.dev", "/src/b", "/usr/bin/brackwen", "development"},
        {"com.fenwold.quillmere", "/src/b", "/src/b/Quillmere/brackwen", "development"},
        {"com.fenwold.quillmere", "/src/b", "/src/b2/brackwen", "production"}, // a sibling is not the tree
        {"com.fenwold.quillmere", "", "/src/b/brackwen", "production"},
    };
    for (const Case& c : cases) {
        AppInfo app;
        app.bundleIdentifier = QString::fromUtf8(c.identifier);
        app.buildDir = QString::fromUtf8(c.buildDir);
        EXPECT_EQ(ErrorReporter::environment(app, QString::fromUtf8(c.executable)), QString::fromUtf8(c.environment))
            << c.identifier << " " << c.executable;
    }
}

// The kind is the group, a bar and the folded message, and the per-launch limits count by it. The
// last case shows the order of the steps: 40 repeats fold to 160 characters and are cut to 120,
// which is 30 repeats. Cutting first would leave only 15.
TEST(ErrorReporterRulesTests, KindFoldsNumbersAndCutsTheMessage)
{
    // A decimal comma belongs to its number, so 0,8 becomes one sign and not two.
    EXPECT_EQ(ErrorReporter::kind(QStringLiteral("G"), QStringLiteral("Copied 12 of 15 items in 0,8 s")),
              QStringLiteral("G|Copied # of # items in # s"));
    // A dot joins the number only when a digit follows: 1.25 folds as a whole, while 3.x keeps its
    // dot.
    EXPECT_EQ(ErrorReporter::foldedMessage(QStringLiteral("v1.25 and 3.x")), QStringLiteral("v# and #.x"));
    // The 120 equal characters use up the whole cut, so the tails never take part and both
    // messages share one kind.
    const QString a = QString(120, u'x') + QStringLiteral("tail one");
    const QString b = QString(120, u'x') + QStringLiteral("tail two");
    EXPECT_EQ(ErrorReporter::kind(QStringLiteral("G"), a), ErrorReporter::kind(QStringLiteral("G"), b));
    // Folded first, then cut: 120 characters of the folded text.
    EXPECT_EQ(ErrorReporter::foldedMessage(QStringLiteral("n 12345 ").repeated(40)), QStringLiteral("n # ").repeated(30));
}

TEST(ErrorReporterRulesTests, DsnHashAndCacheFolders)
{
    const auto hash = ErrorReporter::dsnHash(QStringLiteral("https://k@reports.example.org/42"));
    ASSERT_TRUE(hash);
    EXPECT_EQ(hash->size(), 40);
    EXPECT_EQ(*hash, QStringLiteral("daf52950b5db49bf2a90624c3f98657b0da36f16"));
    // White space is trimmed before hashing, so an address read with a line feed leads to the same
    // folder.
    EXPECT_EQ(ErrorReporter::dsnHash(QStringLiteral(" https://k@reports.example.org/42\n")), hash);
    // An absent, blank or unparsable address has no hash; the last one lacks its closing bracket.
    EXPECT_FALSE(ErrorReporter::dsnHash(std::nullopt));
    EXPECT_FALSE(ErrorReporter::dsnHash(QStringLiteral("  ")));
    EXPECT_FALSE(ErrorReporter::dsnHash(QStringLiteral("http://[::1")));

    ErrorReporter reporter(testApp());
    EXPECT_EQ(reporter.cacheFolders(QStringLiteral("/c"), QStringLiteral("Unknown")), QStringList());
    EXPECT_EQ(reporter.cacheFolders(QStringLiteral("/c"), QStringLiteral("..")), QStringList());
    // The slash is replaced so that the name stays a single folder below kestrin-crashes.
    EXPECT_EQ(reporter.cacheFolders(QStringLiteral("/c"), QStringLiteral("A/B")), QStringList{QStringLiteral("/c/kestrin-crashes/A-B")});
    // From here on there is a hash, which adds the second folder.
    reporter.configure(QStringLiteral("https://k@reports.example.org/42"));
    EXPECT_EQ(reporter.cacheFolders(QStringLiteral("/c"), QStringLiteral("Brackwen")),
              (QStringList{QStringLiteral("/c/kestrin-crashes/Brackwen"), QStringLiteral("/c/kestrin-reports/") + *hash}));

    AppInfo nameless;
    EXPECT_EQ(ErrorReporter::reporterBundleName(nameless), QStringLiteral("Unknown"));
    nameless.bundleName = QStringLiteral("A/B");
    EXPECT_EQ(ErrorReporter::reporterBundleName(nameless), QStringLiteral("A-B"));
}

// Sends one report with the home folder in its message, details, app state and log, then checks
// the raw body first and each field after it.
TEST_F(ErrorReporterTest, ReportCarriesStateDetailsMachineFactsAndLogTailButNoUserFolder)
{
    const QString home = QDir::homePath();
    // The callback supplies the "app" context. Its values pass through the same path shortening as
    // the message.
    reporter.setAppState([&] {
        return ErrorReporter::Details{{QStringLiteral("format"), QStringLiteral("png")},
                                      {QStringLiteral("customSaveFolder"), home + QStringLiteral("/Pictures")}};
    });
    switchOn();
    // Logged before the report, because the line has to turn up both in the attached log tail and
    // among the breadcrumbs.
    Log::info(QStringLiteral("saved to ") + home + QStringLiteral("/Pictures/a.png"));
    // Three kinds of path: the current home and another user's home both become ~, while
    // /Users/Shared names no user and stays as it is.
    reporter.report(home + QStringLiteral("/Documents/shot 12.png failed; see /home/anna/x and /Users/Shared/y"),
                    ErrorReporter::Level::error, QStringLiteral("Mod/F.cpp:10"),
                    {{QStringLiteral("path"), home + QStringLiteral("/a.png")}}, ErrorReporter::Policy::always);

    // The comma makes flush run before the requests are read. Its result is dropped here; a failed
    // delivery shows up in the size check below.
    const auto requests = (reporter.flush(10s), server.requests());
    ASSERT_EQ(requests.size(), 1u);
    const QByteArray body = requests[0].body;
    // Searching the raw bytes covers the places that are not checked one by one further down, the
    // attachment included.
    EXPECT_FALSE(body.contains(home.toUtf8())) << "the home folder leaves nowhere";
    EXPECT_FALSE(body.contains("anna")) << "no user name, the fingerprint included";

    const auto envelope = ReceivedEnvelope::parse(body);
    ASSERT_TRUE(envelope);
    const QJsonObject event = envelope->event();
    EXPECT_EQ(messageOf(event), QStringLiteral("~/Documents/shot 12.png failed; see ~/x and /Users/Shared/y"));
    EXPECT_EQ(event[QStringLiteral("level")].toString(), QStringLiteral("error"));
    // The fingerprint is the place and the folded message. The 12 becomes # here but stays in the
    // message, so shots with other numbers fall into the same group.
    EXPECT_EQ(event[QStringLiteral("fingerprint")].toArray(),
              QJsonArray({QStringLiteral("Mod/F.cpp:10"), QStringLiteral("~/Documents/shot #.png failed; see ~/x and /Users/Shared/y")}));
    const QJsonObject tags = event[QStringLiteral("tags")].toObject();
    EXPECT_EQ(tags[QStringLiteral("where")].toString(), QStringLiteral("Mod/F.cpp:10"));
    EXPECT_FALSE(tags.contains(QStringLiteral("engine")));
    EXPECT_TRUE(tags.contains(QStringLiteral("chip")) && tags.contains(QStringLiteral("ram_gb")));

    const QJsonObject contexts = event[QStringLiteral("contexts")].toObject();
    EXPECT_EQ(contexts[QStringLiteral("app")][QStringLiteral("format")].toString(), QStringLiteral("png"));
    EXPECT_EQ(contexts[QStringLiteral("app")][QStringLiteral("customSaveFolder")].toString(), QStringLiteral("~/Pictures"));
    EXPECT_EQ(contexts[QStringLiteral("details")][QStringLiteral("path")].toString(), QStringLiteral("~/a.png"));
    const QJsonObject mac = contexts[QStringLiteral("mac")].toObject();
    // Only the presence of the keys is checked, since the values depend on the machine.
    for (const char* key : {"model", "chip", "ram_gb", "cpu_cores", "macos", "app_version", "app_path", "free_disk_gb"})
        EXPECT_TRUE(mac.contains(QLatin1String(key))) << key;
    EXPECT_EQ(mac[QStringLiteral("chip")], tags[QStringLiteral("chip")]);

    const auto attachment = envelope->attachment();
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->header[QStringLiteral("filename")].toString(), QStringLiteral("brackwen.log"));
    EXPECT_EQ(attachment->header[QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
    EXPECT_TRUE(attachment->payload.contains("[INFO] saved to ~/Pictures/a.png")) << attachment->payload.constData();

    // The crumb is searched for and not taken by index, because other log lines may stand beside
    // it.
    const QJsonArray crumbs = event[QStringLiteral("breadcrumbs")][QStringLiteral("values")].toArray();
    const bool logged = std::any_of(crumbs.begin(), crumbs.end(), [](const QJsonValue& crumb) {
        return crumb[QStringLiteral("category")] == QStringLiteral("log")
            && crumb[QStringLiteral("message")] == QStringLiteral("saved to ~/Pictures/a.png");
    });
    EXPECT_TRUE(logged) << QJsonDocument(crumbs).toJson().constData();
}

// Leaves crash files as an earlier launch would, switches reporting on and expects exactly one
// scrubbed event. The test itself reports nothing, so the single request can only be the crash.
TEST_F(ErrorReporterTest, ACrashOfThePreviousLaunchLeavesWithoutUserFolders)
{
    const QString home = QDir::homePath();
    // Has to be the folder the reporter derives from its bundle name, and the files must be there
    // before it is switched on.
    const QDir crashes(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)
                       + QStringLiteral("/kestrin-crashes/Brackwen"));
    ASSERT_TRUE(crashes.mkpath(QStringLiteral(".")));
    const auto writeFile = [&](const char* name, const QByteArray& bytes) {
        QFile file(crashes.filePath(QLatin1String(name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    };
    // Keyed lines come first, then "backtrace" with one frame per line. One frame lies in another
    // user's home and one in the current home, so both replacements are tried.
    writeFile(ReportClient::crashFileName,
              "kestrin-crash 1\nexception std::runtime_error\nmessage cannot open " + home.toUtf8()
                  + "/Pictures/a.png\ntime 1700000000\nbacktrace\n/home/anna/build/brackwen(_ZN4main3runEv+0x1c)[0x55d0]\n"
                  + home.toUtf8() + "/lib/libx.so(+0x10)[0x7f00]\n");
    // Holds the contexts saved with the crash; they come back as the contexts of the sent event.
    writeFile(ReportClient::scopeFileName,
              QJsonDocument(QJsonObject{{QStringLiteral("contexts"),
                                         QJsonObject{{QStringLiteral("app"), QJsonObject{{QStringLiteral("customSaveFolder"),
                                                                                           home + QStringLiteral("/Shots")}}}}}})
                  .toJson());
    switchOn();

    const auto requests = (reporter.flush(10s), server.requests());
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_FALSE(requests[0].body.contains(home.toUtf8())) << requests[0].body.constData();
    EXPECT_FALSE(requests[0].body.contains("anna")) << requests[0].body.constData();
    const QJsonObject event = ReceivedEnvelope::parse(requests[0].body)->event();
    const QJsonObject exception = event[QStringLiteral("exception")][QStringLiteral("values")].toArray().first().toObject();
    EXPECT_EQ(exception[QStringLiteral("value")].toString(), QStringLiteral("cannot open ~/Pictures/a.png"));
    // The order is reversed against the crash file: the library written last comes out as frame 0,
    // and the executable written first as frame 1.
    const QJsonArray frames = exception[QStringLiteral("stacktrace")][QStringLiteral("frames")].toArray();
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0][QStringLiteral("package")].toString(), QStringLiteral("~/lib/libx.so"));
    EXPECT_EQ(frames[1][QStringLiteral("package")].toString(), QStringLiteral("~/build/brackwen"));
    EXPECT_EQ(event[QStringLiteral("contexts")][QStringLiteral("app")][QStringLiteral("customSaveFolder")].toString(),
              QStringLiteral("~/Shots"));
}

TEST_F(ErrorReporterTest, EmptyStateAndDetailsAddNoContextsAndLogErrorsBecomeReports)
{
    // An empty result must leave the context out altogether, not send an empty object.
    reporter.setAppState([] { return ErrorReporter::Details(); });
    switchOn();
    // The Log::error call has to stay directly below, because its own position is what the "where"
    // tag is compared with.
    const int line = __LINE__ + 1;
    Log::error(QStringLiteral("Export failed"), ReportPolicy::always);
    // Goes to the log but makes no report, so one event is expected in all.
    Log::error(QStringLiteral("Cancelled"), ReportPolicy::never);
    const auto events = deliveredEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(messageOf(events[0]), QStringLiteral("Export failed"));
    EXPECT_EQ(events[0][QStringLiteral("tags")][QStringLiteral("where")].toString(),
              QStringLiteral("tests/ErrorReporterTests.cpp:%1").arg(line));
    const QJsonObject contexts = events[0][QStringLiteral("contexts")].toObject();
    EXPECT_FALSE(contexts.contains(QStringLiteral("app")));
    EXPECT_FALSE(contexts.contains(QStringLiteral("details")));
    // The machine facts do not depend on the state or the details and are sent regardless.
    EXPECT_TRUE(contexts.contains(QStringLiteral("mac")));
}

// Four messages that differ only in a number share one kind, "Write failed # times". Under the
// always policy 0, 1 and 2 get through and 3 is refused. Both "Copied" messages fold to "Copied #
// of #", so oncePerLaunch lets only the first pass.
TEST_F(ErrorReporterTest, PerKindLimits)
{
    switchOn();
    for (int i = 0; i < 4; ++i)
        reporter.report(QStringLiteral("Write failed %1 times").arg(i), ErrorReporter::Level::error, QStringLiteral("A:1"), {},
                        ErrorReporter::Policy::always);
    reporter.report(QStringLiteral("Copied 1 of 2"), ErrorReporter::Level::warning, QStringLiteral("B:2"), {},
                    ErrorReporter::Policy::oncePerLaunch);
    reporter.report(QStringLiteral("Copied 5 of 9"), ErrorReporter::Level::warning, QStringLiteral("B:2"), {},
                    ErrorReporter::Policy::oncePerLaunch);
    const auto events = deliveredEvents();
    ASSERT_EQ(events.size(), 4u) << "three of the first kind, one of the second";
    EXPECT_EQ(messageOf(events[2]), QStringLiteral("Write failed 2 times"));
    EXPECT_EQ(messageOf(events[3]), QStringLiteral("Copied 1 of 2"));
    EXPECT_EQ(events[3][QStringLiteral("level")].toString(), QStringLiteral("warning"));
}

// Each round makes 8 × 25 = 200 reports of a single kind. Checking the limit and counting the
// report must be one step, or threads racing between the two would send too many.
TEST_F(ErrorReporterTest, PerKindLimitsHoldWhenManyThreadsReportAtOnce)
{
    struct Case {
        ErrorReporter::Policy policy;
        std::size_t sent;
    };
    const Case cases[] = {{ErrorReporter::Policy::always, 3}, {ErrorReporter::Policy::oncePerLaunch, 1}};
    switchOn();
    std::size_t before = 0;
    for (const Case& c : cases) {
        // The policy number gives each round its own kind; otherwise the second round would start
        // with its limit already used up.
        const QString group = QStringLiteral("Threads:%1").arg(int(c.policy));
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t) {
            // The thread number is captured by value, because the loop changes it while the
            // workers run.
            threads.emplace_back([&, t] {
                for (int i = 0; i < 25; ++i)
                    reporter.report(QStringLiteral("Worker %1 failed %2 times").arg(t).arg(i), ErrorReporter::Level::error,
                                    group, {}, c.policy);
            });
        }
        // Joined before the events are run, so that no worker can post a report after the main
        // thread has looked.
        for (std::thread& thread : threads)
            thread.join();
        QCoreApplication::sendPostedEvents(); // the reports composed on the main thread
        const auto events = deliveredEvents();
        // The server keeps the events of earlier rounds, so they are subtracted: 3 - 0 = 3, then 4
        // - 3 = 1.
        EXPECT_EQ(events.size() - before, c.sent) << qPrintable(caseName(c.policy));
        before = events.size();
    }
}

TEST_F(ErrorReporterTest, HeldReportsCountAsAlwaysWhenConsentComes)
{
    // Configured but not switched either way, so the reports below are held and not sent.
    reporter.configure(server.dsn());
    for (int i = 0; i < 4; ++i)
        reporter.report(QStringLiteral("Disk full"), ErrorReporter::Level::error, QStringLiteral("C:3"), {},
                        ErrorReporter::Policy::oncePerLaunch);
    EXPECT_EQ(reporter.gateSwitch(), ErrorReporter::Gate::Switch::undecided);
    // Releases the held reports under the limit of the always policy: three of the four go out,
    // although they asked for oncePerLaunch. The next report is of a kind already sent and is
    // refused, which keeps the total at three.
    reporter.setEnabled(true);
    reporter.report(QStringLiteral("Disk full"), ErrorReporter::Level::error, QStringLiteral("C:3"), {},
                    ErrorReporter::Policy::oncePerLaunch);
    EXPECT_EQ(deliveredEvents().size(), 3u);
}

// If the report made while off were counted, the second one would be refused as a repeat and
// nothing would arrive.
TEST_F(ErrorReporterTest, ReportsWhileOffAreNeitherSentNorCounted)
{
    reporter.configure(server.dsn());
    reporter.setEnabled(false);
    reporter.report(QStringLiteral("E"), ErrorReporter::Level::error, QStringLiteral("D:4"), {}, ErrorReporter::Policy::oncePerLaunch);
    reporter.setEnabled(true);
    reporter.report(QStringLiteral("E"), ErrorReporter::Level::error, QStringLiteral("D:4"), {}, ErrorReporter::Policy::oncePerLaunch);
    EXPECT_EQ(deliveredEvents().size(), 1u);
}

TEST_F(ErrorReporterTest, SwitchingOnTwiceStartsOnceAndOffLogsOnce)
{
    switchOn();
    // Already on, so this must neither start the client again nor write a second log line.
    reporter.setEnabled(true);
    EXPECT_EQ(logLinesContaining(QStringLiteral("Отчёты об ошибках включены")), 1);
    reporter.setEnabled(false);
    EXPECT_FALSE(reporter.isEnabled());
    EXPECT_EQ(logLinesContaining(QStringLiteral("Отчёты об ошибках выключены")), 1);
    EXPECT_FALSE(reporter.flush(1s)) << "nothing is delivered while off";
}

// Never calls configure, so there is no address. Switching on then fails, and the gate ends up off
// instead of staying undecided.
TEST_F(ErrorReporterTest, WithoutEndpointWarnsOnceAndStaysOff)
{
    reporter.report(QStringLiteral("held"), ErrorReporter::Level::error, QStringLiteral("E:5"), {}, ErrorReporter::Policy::always);
    // The warning is once per process, so an earlier test in this process may have had it.
    const QString warning = QStringLiteral("нет адреса сервиса отчётов");
    reporter.setEnabled(true);
    // Zero or one, depending on earlier tests. It serves as the baseline that the two further
    // attempts must not raise.
    const int afterFirst = logLinesContaining(warning);
    EXPECT_LE(afterFirst, 1);
    reporter.setEnabled(true);
    reporter.setEnabled(true);
    EXPECT_EQ(logLinesContaining(warning), afterFirst);
    EXPECT_EQ(reporter.gateSwitch(), ErrorReporter::Gate::Switch::off);
    EXPECT_EQ(logLinesContaining(QStringLiteral("Отчёты об ошибках выключены")), 0) << "it was never on";
}

// The counterpart of consent: a refusal discards the held report, and switching on later does not
// bring it back. No "off" line is logged either, as reporting had not been on.
TEST_F(ErrorReporterTest, OffWhileUndecidedDropsWhatIsHeld)
{
    reporter.configure(server.dsn());
    reporter.report(QStringLiteral("held"), ErrorReporter::Level::error, QStringLiteral("F:6"), {}, ErrorReporter::Policy::always);
    reporter.setEnabled(false);
    EXPECT_EQ(logLinesContaining(QStringLiteral("Отчёты об ошибках выключены")), 0);
    reporter.setEnabled(true);
    EXPECT_TRUE(deliveredEvents().empty());
}

// After this stop the switch no longer has any effect: setEnabled(true) leaves the reporter off,
// and a later report is dropped.
TEST_F(ErrorReporterTest, UninstallStopKeepsReportingOffForGood)
{
    switchOn();
    reporter.shutDownForUninstall();
    EXPECT_FALSE(reporter.isEnabled());
    reporter.setEnabled(true);
    EXPECT_FALSE(reporter.isEnabled());
    reporter.report(QStringLiteral("after"), ErrorReporter::Level::error, QStringLiteral("G:7"), {}, ErrorReporter::Policy::always);
    EXPECT_FALSE(reporter.flush(10s));
    EXPECT_TRUE(server.requests().empty());
}

TEST_F(ErrorReporterTest, ReportFromAnotherThreadIsComposedOnTheMainThread)
{
    // Written by the state callback, which runs while a report is being composed, and so shows
    // which thread does that work.
    QThread* composedOn = nullptr;
    reporter.setAppState([&] {
        composedOn = QThread::currentThread();
        return ErrorReporter::Details{{QStringLiteral("format"), QStringLiteral("png")}};
    });
    switchOn();
    std::thread worker([&] {
        reporter.report(QStringLiteral("from a worker"), ErrorReporter::Level::error, QStringLiteral("H:8"), {},
                        ErrorReporter::Policy::always);
    });
    // The main thread is blocked here, so report() must return without waiting for it; otherwise
    // both would wait for each other.
    worker.join();
    // Composing is posted to the main thread and happens only once its events run. Flushing before
    // that could find nothing to deliver.
    EXPECT_TRUE(waitUntil([&] { return composedOn != nullptr; }));
    EXPECT_EQ(composedOn, QThread::currentThread());
    const auto events = deliveredEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(messageOf(events[0]), QStringLiteral("from a worker"));
}

// Two separate cuts: the message keeps 500 characters plus an ellipsis, 501 in all, while the
// fingerprint keeps 120 and adds no ellipsis.
TEST_F(ErrorReporterTest, LongMessageIsCutAndTheFingerprintKeeps120Characters)
{
    switchOn();
    reporter.report(QString(600, u'm'), ErrorReporter::Level::error, QStringLiteral("I:9"), {}, ErrorReporter::Policy::always);
    const auto events = deliveredEvents();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(messageOf(events[0]), QString(500, u'm') + QChar(0x2026));
    EXPECT_EQ(events[0][QStringLiteral("fingerprint")].toArray().at(1).toString(), QString(120, u'm'));
}

// The flag says whether a modal window is open. With it the event is dropped and the reason
// logged; without it the same event comes back with the home folder shortened.
TEST_F(ErrorReporterTest, HangDuringAModalWaitIsDroppedWithALogLineOtherwiseScrubbed)
{
    ReportEvent hang = ReportEvent::make(ReportLevel::error);
    hang.exceptions.push_back({QStringLiteral("App Hanging"), QDir::homePath() + QStringLiteral("/x"), QStringLiteral("AppHang"), true, {}});
    EXPECT_FALSE(ErrorReporter::filterEvent(hang, true));
    EXPECT_EQ(logLinesContaining(QStringLiteral("Отчёт о «зависании» не отправлен: открыто модальное окно, оно ждёт нажатия")), 1);
    const auto kept = ErrorReporter::filterEvent(hang, false);
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->exceptions[0].value, QStringLiteral("~/x"));
}

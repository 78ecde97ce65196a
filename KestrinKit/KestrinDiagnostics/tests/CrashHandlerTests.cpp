/*
 * Tests the way of a crash from a dying process to the report server. A child program is made to
 * crash and leaves a record file; a client started later on the same folders reads the record and
 * sends it to a local server. Some tests write the record by hand, or put a FIFO or a link where a
 * file is expected, to check that a launch neither hangs nor writes through it. Others install the
 * handler directly to check that one exists at a time and cleans up after itself.
 */
#include "KestrinKit/KestrinDiagnostics/CrashFile.h"
#include "KestrinKit/KestrinDiagnostics/CrashHandler.h"
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"

#include "FifoInPlace.h"
#include "LoopbackReportServer.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>

using namespace kestrin;
using namespace kestrin::testing;
using namespace std::chrono_literals;

namespace {

// Gives each test its own temporary folder. The child and the later client use the same queue and
// crash folders below it, which is how the record passes from one process to the other.
class CrashHandlerTest : public ::testing::Test {
protected:
    QString queueFolder() const { return dir.filePath(QStringLiteral("queue")); }
    QString crashFolder() const { return dir.filePath(QStringLiteral("crash")); }
    QString crashFile() const { return QDir(crashFolder()).filePath(QLatin1String(ReportClient::crashFileName)); }

    // Runs the child until it ends; false when it did not end by a crash.
    bool crashChild(const QString& how, const QString& dsn)
    {
        QProcess child;
        child.setWorkingDirectory(dir.path()); // any core file lands here
        child.start(QStringLiteral(KESTRIN_CRASHER_PATH), {QStringLiteral("client"), queueFolder(), crashFolder(), dsn, how});
        // Also false when the child could not be started. The limit of 60 seconds keeps a hanging
        // child from blocking the test run.
        if (!child.waitForFinished(60000))
            return false;
        // CrashExit means a signal ended the process. A child that caught the fault and exited
        // with an error code would count as not crashed.
        return child.exitStatus() == QProcess::CrashExit;
    }

    // Options of the launch after the crash. Its release, "later@2", differs from the child's
    // "crasher@1", so a test can tell from a report which launch's scope it carries.
    ReportOptions nextLaunch(const LoopbackReportServer& server) const
    {
        ReportOptions options;
        options.dsn = server.dsn();
        options.queueFolder = queueFolder();
        options.crashFolder = crashFolder();
        options.environment = QStringLiteral("production");
        options.release = QStringLiteral("later@2");
        options.hangTimeout.reset();
        return options;
    }

    void writeCrashRecord(const QByteArray& record) const
    {
        // The folder has to be made here, since no client has run in it yet.
        QDir().mkpath(crashFolder());
        QFile file(crashFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The file is closed when the function returns, so the record is complete on disk before a
        // test starts the client.
        ASSERT_EQ(file.write(record), record.size());
    }

    QByteArray crashRecord() const
    {
        QFile file(crashFile());
        // A missing file and an empty one look the same to the caller.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir dir;
};

} // namespace

TEST_F(CrashHandlerTest, EveryFatalSignalAndUncaughtExceptionLeavesOneRecordWithABacktrace)
{
    struct Case {
        const char* how;
        const char* cause; // the record's line naming the cause
    };
    // The numbers are those Linux gives these signals on common processors; SIGBUS, for one,
    // differs on other systems.
    const Case cases[] = {
        {"segv", "signal 11"},
        {"bus", "signal 7"},
        {"fpe", "signal 8"},
        {"ill", "signal 4"},
        {"abort", "signal 6"},
        {"exception", "exception std::logic_error\nmessage child gave up"},
        // Eight threads fault at once: the one that records is not cut short by the others.
        {"race", "signal 11"},
    };
    for (const Case& c : cases) {
        // Without this, the record of the previous case could satisfy the checks of a child that
        // wrote none.
        QFile::remove(crashFile());
        // The test looks only at the file the child leaves, so no report server is started for it.
        ASSERT_TRUE(crashChild(QString::fromLatin1(c.how), QStringLiteral("http://k@127.0.0.1:9/1"))) << c.how;
        const QByteArray record = crashRecord();
        EXPECT_TRUE(record.startsWith("kestrin-crash 1\n")) << c.how << ": " << record.constData();
        EXPECT_TRUE(record.contains(c.cause)) << c.how << ": " << record.constData();
        EXPECT_EQ(record.count("kestrin-crash 1"), 1) << c.how << ": one crash, one record";
        EXPECT_TRUE(record.contains("\nbacktrace\n")) << c.how;
        EXPECT_TRUE(record.contains("kestrin_crasher")) << c.how << ": the frames name the program";
    }
}

TEST_F(CrashHandlerTest, TheNextStartSendsTheCrashWithTheScopeOfTheCrashedLaunch)
{
    LoopbackReportServer server;
    ASSERT_TRUE(crashChild(QStringLiteral("segv"), server.dsn()));
    // Makes sure there is a record to send, so that a failure further down points to the sending
    // and not to the crash.
    ASSERT_FALSE(crashRecord().isEmpty());

    ReportOptions options;
    options.dsn = server.dsn();
    options.queueFolder = queueFolder();
    options.crashFolder = crashFolder();
    options.environment = QStringLiteral("production");
    options.release = QStringLiteral("later@2");
    options.hangTimeout.reset();
    auto client = ReportClient::start(options);
    // Waits for the delivery; the server's envelopes are read straight after it.
    ASSERT_TRUE(client->flush(10s));

    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    const QJsonObject event = envelopes[0].event();
    EXPECT_EQ(event[QStringLiteral("level")].toString(), QStringLiteral("fatal"));
    // The release, the tag and the model come from the child's scope, although this launch was
    // started as "later@2".
    EXPECT_EQ(event[QStringLiteral("release")].toString(), QStringLiteral("crasher@1"));
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("child")].toString(), QStringLiteral("yes"));
    EXPECT_EQ(event[QStringLiteral("contexts")][QStringLiteral("mac")][QStringLiteral("model")].toString(), QStringLiteral("Test Box"));
    const QJsonObject exception = event[QStringLiteral("exception")][QStringLiteral("values")].toArray().first().toObject();
    EXPECT_EQ(exception[QStringLiteral("type")].toString(), QStringLiteral("SIGSEGV"));
    EXPECT_EQ(exception[QStringLiteral("mechanism")][QStringLiteral("type")].toString(), QStringLiteral("signal"));
    // The default is true, so a missing "handled" field fails the check instead of passing for
    // false.
    EXPECT_FALSE(exception[QStringLiteral("mechanism")][QStringLiteral("handled")].toBool(true));
    const QJsonArray frames = exception[QStringLiteral("stacktrace")][QStringLiteral("frames")].toArray();
    // Any frame will do, because the trace may also hold frames of system libraries, and its exact
    // depth is not fixed.
    const bool namesTheProgram = std::any_of(frames.begin(), frames.end(), [](const QJsonValue& frame) {
        return frame[QStringLiteral("package")].toString().endsWith(QLatin1String("kestrin_crasher"))
            && frame[QStringLiteral("instruction_addr")].toString().startsWith(QLatin1String("0x"));
    });
    EXPECT_TRUE(namesTheProgram) << QJsonDocument(exception).toJson().constData();

    // The client must go first: while it runs, its own handler keeps a record file open for a
    // crash of this launch.
    client.reset();
    EXPECT_FALSE(QFile::exists(crashFile())) << "sent once, and a clean end leaves no record";
}

TEST(CrashHandlerInstallTests, OneAtATimeAndNoFileLeftAfterACleanEnd)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("pending.crash"));
    {
        auto handler = CrashHandler::install(path);
        ASSERT_TRUE(handler);
        EXPECT_TRUE(QFile::exists(path)) << "opened ahead of any crash";
        // The path is a different one, so the refusal shows a limit for the whole process and not
        // for each file.
        EXPECT_FALSE(CrashHandler::install(dir.filePath(QStringLiteral("other.crash"))));
    }
    // The handler was destroyed at the end of the block and must have removed its unused file.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(CrashHandler::install(path)) << "free again once the first is gone";
}

// Opening a FIFO for reading normally waits for a writer, so a client that simply opened the path
// could hang at launch. The start must get past it, find no crash to report and put a regular file
// there.
TEST_F(CrashHandlerTest, AFifoInPlaceOfTheCrashRecordHoldsUpNoLaunch)
{
    LoopbackReportServer server;
    ASSERT_TRUE(QDir().mkpath(crashFolder()));
    FifoInPlace fifo(crashFile());
    ASSERT_TRUE(fifo.made());

    // Declared outside the lambda so that the client lives on for the flush and the file checks.
    std::unique_ptr<ReportClient> client;
    EXPECT_TRUE(fifo.getsPast([&] { client = ReportClient::start(nextLaunch(server)); }));
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->flush(10s));
    EXPECT_TRUE(server.requests().empty()) << "no record, nothing to send";
    EXPECT_TRUE(QFileInfo(crashFile()).isFile()) << "the FIFO made way for the new launch's record";
    // isFile() follows links, so this second check is needed to rule out a link to a regular file.
    EXPECT_FALSE(QFileInfo(crashFile()).isSymLink());
}

// Here the record is sound and only the scope beside it cannot be read. The crash must still be
// sent, with the new launch's release "later@2" in place of the lost one.
TEST_F(CrashHandlerTest, AFifoInPlaceOfTheScopeSendsTheCrashWithThisLaunchsScope)
{
    LoopbackReportServer server;
    writeCrashRecord("kestrin-crash 1\nsignal 11\naddress 0x0\ntime 5\nbacktrace\n/usr/bin/brackwen(main+0x1) [0x10]\n");
    FifoInPlace fifo(QDir(crashFolder()).filePath(QLatin1String(ReportClient::scopeFileName)));
    ASSERT_TRUE(fifo.made());

    std::unique_ptr<ReportClient> client;
    EXPECT_TRUE(fifo.getsPast([&] { client = ReportClient::start(nextLaunch(server)); }));
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].event()[QStringLiteral("release")].toString(), QStringLiteral("later@2"));
    EXPECT_EQ(envelopes[0].event()[QStringLiteral("level")].toString(), QStringLiteral("fatal"));
}

// The record is longer than the part that is read. Since it lists the innermost frames first,
// cutting its end loses the outermost ones, and f0 to f(maxFrames - 1) must survive.
TEST_F(CrashHandlerTest, AnEndlessCrashRecordIsSentWithTheFramesNearestTheCrash)
{
    LoopbackReportServer server;
    QByteArray record = "kestrin-crash 1\nsignal 11\naddress 0x0\ntime 5\nbacktrace\n";
    for (int i = 0; i < 100'000; ++i)
        record += "/usr/lib/libsomething-rather-long-to-fill-the-file.so.1(f" + QByteArray::number(i) + "+0x10) [0x10]\n";
    ASSERT_GT(record.size(), CrashFile::maxBytes) << "longer than what is read of it";
    writeCrashRecord(record);

    auto client = ReportClient::start(nextLaunch(server));
    ASSERT_TRUE(client->flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    const QJsonArray frames = envelopes[0]
                                  .event()[QStringLiteral("exception")][QStringLiteral("values")]
                                  .toArray()
                                  .first()[QStringLiteral("stacktrace")][QStringLiteral("frames")]
                                  .toArray();
    // Fatal on purpose, because a different count would make the checks of the first and last
    // frame meaningless.
    ASSERT_EQ(frames.size(), CrashFile::maxFrames);
    EXPECT_EQ(frames.last()[QStringLiteral("function")].toString(), QStringLiteral("f0"));
    EXPECT_EQ(frames.first()[QStringLiteral("function")].toString(), QStringLiteral("f%1").arg(CrashFile::maxFrames - 1));
    // The client is still running, so the file exists; its size of zero shows that the old record
    // is gone and nothing new has been written.
    EXPECT_TRUE(QFileInfo(crashFile()).isFile() && QFileInfo(crashFile()).size() == 0) << "sent once, a new record begins";
}

TEST(CrashHandlerInstallTests, AFifoOrALinkInPlaceOfTheRecordIsRefused)
{
    QTemporaryDir dir;
    FifoInPlace fifo(dir.filePath(QStringLiteral("pending.crash")));
    ASSERT_TRUE(fifo.made());
    std::unique_ptr<CrashHandler> handler;
    EXPECT_TRUE(fifo.getsPast([&] { handler = CrashHandler::install(fifo.path()); }));
    EXPECT_FALSE(handler);
    // Frees the one place for a handler in case the FIFO was accepted after all. Otherwise the
    // link below could be refused just because a handler is already installed.
    handler.reset();

    // A link would have the handler truncate and write whatever it points at.
    const QString target = dir.filePath(QStringLiteral("precious.txt"));
    QFile precious(target);
    ASSERT_TRUE(precious.open(QIODevice::WriteOnly));
    precious.write("keep me");
    precious.close();
    const QString link = dir.filePath(QStringLiteral("linked.crash"));
    ASSERT_TRUE(QFile::link(target, link));
    EXPECT_FALSE(CrashHandler::install(link));
    // Read back from disk: had the link been followed and truncated, the text would be gone.
    ASSERT_TRUE(precious.open(QIODevice::ReadOnly));
    EXPECT_EQ(precious.readAll(), QByteArray("keep me"));

    // Also shows that the refused attempts did not keep the single place occupied.
    EXPECT_TRUE(CrashHandler::install(dir.filePath(QStringLiteral("plain.crash")))) << "a plain file still serves";
}


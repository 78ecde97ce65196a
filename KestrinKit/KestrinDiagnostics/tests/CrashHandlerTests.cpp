#include "KestrinKit/KestrinDiagnostics/CrashHandler.h"
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"

#include "LoopbackReportServer.h"

#include <QDir>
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
        if (!child.waitForFinished(60000))
            return false;
        return child.exitStatus() == QProcess::CrashExit;
    }

    QByteArray crashRecord() const
    {
        QFile file(crashFile());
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
        QFile::remove(crashFile());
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
    ASSERT_FALSE(crashRecord().isEmpty());

    ReportOptions options;
    options.dsn = server.dsn();
    options.queueFolder = queueFolder();
    options.crashFolder = crashFolder();
    options.environment = QStringLiteral("production");
    options.release = QStringLiteral("later@2");
    options.hangTimeout.reset();
    auto client = ReportClient::start(options);
    ASSERT_TRUE(client->flush(10s));

    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    const QJsonObject event = envelopes[0].event();
    EXPECT_EQ(event[QStringLiteral("level")].toString(), QStringLiteral("fatal"));
    EXPECT_EQ(event[QStringLiteral("release")].toString(), QStringLiteral("crasher@1"));
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("child")].toString(), QStringLiteral("yes"));
    EXPECT_EQ(event[QStringLiteral("contexts")][QStringLiteral("mac")][QStringLiteral("model")].toString(), QStringLiteral("Test Box"));
    const QJsonObject exception = event[QStringLiteral("exception")][QStringLiteral("values")].toArray().first().toObject();
    EXPECT_EQ(exception[QStringLiteral("type")].toString(), QStringLiteral("SIGSEGV"));
    EXPECT_EQ(exception[QStringLiteral("mechanism")][QStringLiteral("type")].toString(), QStringLiteral("signal"));
    EXPECT_FALSE(exception[QStringLiteral("mechanism")][QStringLiteral("handled")].toBool(true));
    const QJsonArray frames = exception[QStringLiteral("stacktrace")][QStringLiteral("frames")].toArray();
    const bool namesTheProgram = std::any_of(frames.begin(), frames.end(), [](const QJsonValue& frame) {
        return frame[QStringLiteral("package")].toString().endsWith(QLatin1String("kestrin_crasher"))
            && frame[QStringLiteral("instruction_addr")].toString().startsWith(QLatin1String("0x"));
    });
    EXPECT_TRUE(namesTheProgram) << QJsonDocument(exception).toJson().constData();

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
        EXPECT_FALSE(CrashHandler::install(dir.filePath(QStringLiteral("other.crash"))));
    }
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(CrashHandler::install(path)) << "free again once the first is gone";
}

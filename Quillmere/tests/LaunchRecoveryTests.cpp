// brackwen started on a desktop of the test's own after an earlier run was cut off in the
// middle of a recording: the launch brings what the recording holds into the history.
#include "Quillmere/tests/BrackwenOnPrivateDesktop.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/RunUntil.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QUuid>

#include <gtest/gtest.h>

using brackwen::testing::PrivateDesktop;
using brackwen::testing::runUntil;

namespace {

QString applicationData()
{
    return QDir(qEnvironmentVariable("XDG_DATA_HOME")).filePath(QStringLiteral("quillmere"));
}

// The record of the one capture in the history, once there is one.
QJsonObject onlyRecord()
{
    QDirIterator it(applicationData() + QStringLiteral("/History"), {QStringLiteral("meta.json")}, QDir::Files,
                    QDirIterator::Subdirectories);
    if (!it.hasNext())
        return {};
    QFile meta(it.next());
    return meta.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(meta.readAll()).object() : QJsonObject();
}

} // namespace

TEST(LaunchRecovery, ARecordingLeftInProgressComesIntoTheHistoryAtLaunch)
{
    PrivateDesktop desktop{{}};
    ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
    // As the recorder leaves a movie when the process dies: its last fragment cut off.
    const QString folder = applicationData() + QStringLiteral("/Recordings in progress");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString leftover = folder + u'/' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                             + QStringLiteral(".mov");
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRACKWEN_MOVIE_CORPUS "/h264-aac-32x24-cut-mid-fragment.mov"), leftover));

    std::unique_ptr<QProcess> app = desktop.start(QStringLiteral(BRACKWEN_EXECUTABLE), {});
    const bool recovered = runUntil([] { return logText().contains(QStringLiteral("[capture] Recovered 1 unfinished recordings")); },
                                    30000);
    EXPECT_TRUE(recovered) << logText().toStdString() << app->readAllStandardError().toStdString();
    EXPECT_FALSE(QFileInfo::exists(leftover));
    const QJsonObject record = onlyRecord();
    EXPECT_EQ(record.value(QStringLiteral("mode")).toString(), QStringLiteral("recording"));
    EXPECT_EQ(record.value(QStringLiteral("sourceName")).toString(), QStringLiteral("Recovered recording"));
    EXPECT_EQ(record.value(QStringLiteral("fileName")).toString(), QStringLiteral("capture.mov"));
    EXPECT_EQ(record.value(QStringLiteral("pixelWidth")).toInt(), 32);
    EXPECT_EQ(record.value(QStringLiteral("pixelHeight")).toInt(), 24);
    // Saved into the user's folder as well, as the settings say by default.
    EXPECT_TRUE(runUntil([] { return onlyRecord().contains(QStringLiteral("savedFile")); }));
    EXPECT_TRUE(QFileInfo::exists(onlyRecord().value(QStringLiteral("savedFile")).toString()));

    app->terminate();
    EXPECT_TRUE(app->waitForFinished(10000));
}

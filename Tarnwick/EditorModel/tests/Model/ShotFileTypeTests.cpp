#include "Tarnwick/EditorModel/Model/ShotProject.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tarnwick;

// The declaration installed with the application, as the desktop's MIME database reads it.
TEST(ShotFileType, TheDesktopKnowsProjectFilesByTheirExtension)
{
    const QString packages = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/mime/packages");
    ASSERT_TRUE(QDir().mkpath(packages));
    ASSERT_TRUE(QFile::copy(QStringLiteral(BRACKWEN_EDITOR_MODEL_MIME),
                            packages + QStringLiteral("/com.fenwold.quillmere.xml")));
    // The tool the packaging runs after installing; it refuses a declaration it cannot read.
    QProcess update;
    update.start(QStringLiteral("update-mime-database"), {QStringLiteral("-V"), QDir(packages).absoluteFilePath(QStringLiteral(".."))});
    ASSERT_TRUE(update.waitForFinished(30000));
    ASSERT_EQ(update.exitCode(), 0) << update.readAllStandardError().toStdString();
    EXPECT_FALSE(update.readAllStandardError().contains("Unknown"));

    const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(QStringLiteral("Picture.shot"), QMimeDatabase::MatchExtension);
    EXPECT_EQ(type.name(), QString(ShotProject::mimeType));
    EXPECT_EQ(type.preferredSuffix(), QString(ShotProject::fileExtension));
    EXPECT_TRUE(type.inherits(QStringLiteral("application/json")));
    EXPECT_EQ(type.comment(), QStringLiteral("Brackwen project"));
}

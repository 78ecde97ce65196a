#include "KestrinKit/KestrinDiagnostics/Log.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrin;

TEST(LogRedactionTest, ReplacesUserFoldersByTilde)
{
    struct Case {
        QStringList homes;
        QString text;
        QString expected;
    };
    const QStringList anna{QStringLiteral("/home/anna")};
    const QStringList elsewhere{QStringLiteral("/srv/people/anna")};
    const Case cases[] = {
        {anna, QStringLiteral("/home/anna/Desktop/x.png"), QStringLiteral("~/Desktop/x.png")},
        {anna, QStringLiteral("/home/anna"), QStringLiteral("~")},
        {anna, QStringLiteral("saved to /home/anna now"), QStringLiteral("saved to ~ now")},
        {anna, QStringLiteral("file:///home/anna/x.png"), QStringLiteral("file://~/x.png")},
        // The home folder is replaced only at a path boundary; the longer name goes all the same.
        {anna, QStringLiteral("/home/annabel/x"), QStringLiteral("~/x")},
        {anna, QStringLiteral("/home/bob/x and /home/anna/y"), QStringLiteral("~/x and ~/y")},
        {{}, QStringLiteral("/home/bob/x"), QStringLiteral("~/x")},
        {anna, QStringLiteral("/Users/anna/Desktop/x.png"), QStringLiteral("~/Desktop/x.png")},
        {{QStringLiteral("/Users/anna")}, QStringLiteral("/Users/anna/Desktop/x.png"), QStringLiteral("~/Desktop/x.png")},
        {anna, QStringLiteral("/Users/Shared/x"), QStringLiteral("/Users/Shared/x")},
        {anna, QStringLiteral("/Users/Shared"), QStringLiteral("/Users/Shared")},
        {anna, QStringLiteral("/Users/Shared and more"), QStringLiteral("/Users/Shared and more")},
        {anna, QStringLiteral("/Users/SharedFolder/x"), QStringLiteral("~/x")},
        {anna, QStringLiteral("/home/ and /Users/"), QStringLiteral("/home/ and /Users/")},
        {anna, QStringLiteral("no paths here"), QStringLiteral("no paths here")},
        {anna, QStringLiteral("/var/log/syslog"), QStringLiteral("/var/log/syslog")},
        // A home outside /home: only the home itself is known.
        {elsewhere, QStringLiteral("/srv/people/anna/x"), QStringLiteral("~/x")},
        {elsewhere, QStringLiteral("/srv/people/anna\tnext"), QStringLiteral("~\tnext")},
        {elsewhere, QStringLiteral("/srv/people/annabel/x"), QStringLiteral("/srv/people/annabel/x")},
        // Longer homes first, so a home inside another is not cut in half.
        {{QStringLiteral("/srv/people/anna/work"), QStringLiteral("/srv/people/anna")},
         QStringLiteral("/srv/people/anna/work/a /srv/people/anna/b"), QStringLiteral("~/a ~/b")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::redactingUserPaths(c.text, c.homes), c.expected) << qPrintable(c.text);
}

TEST(LogRedactionTest, UsesThisProcesssHomeFolder)
{
    // The test's home lies in the temporary folder, not under /home.
    const QString home = QDir::homePath();
    ASSERT_FALSE(home.startsWith(QLatin1String("/home/")));
    EXPECT_TRUE(Log::homeFolders().contains(home));
    EXPECT_EQ(Log::redactingUserPaths(home + QStringLiteral("/Pictures/a.png")), QStringLiteral("~/Pictures/a.png"));
    EXPECT_EQ(Log::redactingUserPaths(home + QStringLiteral("x/a.png")), home + QStringLiteral("x/a.png"));
}

TEST(LogRedactionTest, HomeFoldersAreCleanAndLongestFirst)
{
    QTemporaryDir dir;
    const QString real = dir.filePath(QStringLiteral("real-home"));
    const QString link = dir.filePath(QStringLiteral("h"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, link));

    const QByteArray saved = qgetenv("HOME");
    qputenv("HOME", QFile::encodeName(link + QStringLiteral("/")));
    const QStringList folders = Log::homeFolders();
    EXPECT_TRUE(folders.contains(link)) << qPrintable(folders.join(QLatin1Char(',')));
    EXPECT_TRUE(folders.contains(QFileInfo(real).canonicalFilePath())) << qPrintable(folders.join(QLatin1Char(',')));
    for (qsizetype i = 1; i < folders.size(); ++i)
        EXPECT_GE(folders[i - 1].size(), folders[i].size());
    EXPECT_EQ(Log::redactingUserPaths(link + QStringLiteral("/a and ") + QFileInfo(real).canonicalFilePath() + QStringLiteral("/b")),
              QStringLiteral("~/a and ~/b"));

    // A home of "/" would swallow every path.
    qputenv("HOME", "/");
    EXPECT_FALSE(Log::homeFolders().contains(QStringLiteral("/")));
    EXPECT_EQ(Log::redactingUserPaths(QStringLiteral("/var/log/x")), QStringLiteral("/var/log/x"));
    qputenv("HOME", saved);
}

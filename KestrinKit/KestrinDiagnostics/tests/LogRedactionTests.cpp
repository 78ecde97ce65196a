/*
 * Checks how Log::redactingUserPaths hides user names in log text by putting a tilde in place of a
 * home folder. Two table tests pass the homes explicitly, so their results don't depend on the
 * machine; the other two let Log::homeFolders work from the HOME of the running process. The cases
 * fix two rules: a listed home is replaced at a path boundary, and a name directly under /home or
 * /Users is replaced even when it is not listed, apart from exceptions such as Shared. The last
 * test changes HOME, which the whole process shares, and puts it back at its end.
 */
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
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, and the printed
    // input tells which row it was.
    for (const Case& c : cases)
        EXPECT_EQ(Log::redactingUserPaths(c.text, c.homes), c.expected) << qPrintable(c.text);
}

TEST(LogRedactionTest, ANameEndsWhereTheTextAroundItGoesOn)
{
    struct Case {
        QStringList homes;
        QString text;
        QString expected;
    };
    const QStringList bob{QStringLiteral("/home/bob")};
    const QStringList elsewhere{QStringLiteral("/srv/people/bob")};
    // What follows a dot decides whether it belongs to the name: in "/home/bob." it ends the
    // sentence and stays, giving "~.", while in "/home/bob.old/x" it goes together with the name.
    // Quotes, commas, colons and brackets end a name, which is why both entries of the PATH row
    // are found. A name that begins with a dot, such as .cache or .., is left alone.
    const Case cases[] = {
        {bob, QStringLiteral("'/home/bob',"), QStringLiteral("'~',")},
        {bob, QStringLiteral("\"/home/bob\""), QStringLiteral("\"~\"")},
        {bob, QStringLiteral("saved in /home/bob."), QStringLiteral("saved in ~.")},
        {bob, QStringLiteral("see /home/bob..."), QStringLiteral("see ~...")},
        {bob, QStringLiteral("/home/bob: denied"), QStringLiteral("~: denied")},
        {bob, QStringLiteral("(/home/bob), [/home/bob]; <x>/home/bob</x>"), QStringLiteral("(~), [~]; <x>~</x>")},
        {bob, QStringLiteral("PATH=/home/bob/bin:/home/bob/.local/bin"), QStringLiteral("PATH=~/bin:~/.local/bin")},
        {bob, QStringLiteral("/home/bob/a.png, /home/bob/b.png"), QStringLiteral("~/a.png, ~/b.png")},
        // Another user whose name begins with this one's: never "~by", always the whole name.
        {bob, QStringLiteral("/home/bobby/x"), QStringLiteral("~/x")},
        {bob, QStringLiteral("'/home/bobby',"), QStringLiteral("'~',")},
        {bob, QStringLiteral("/home/bob-old/x /home/bob_2 /home/bob.old/x"), QStringLiteral("~/x ~ ~/x")},
        // Dots and other name characters inside a name belong to it.
        {bob, QStringLiteral("'/home/john.doe/x'"), QStringLiteral("'~/x'")},
        {bob, QStringLiteral("/home/ann@corp.example/x."), QStringLiteral("~/x.")},
        {bob, QStringLiteral("\u201c/home/j\u00fcrgen\u201d"), QStringLiteral("\u201c~\u201d")},
        {bob, QStringLiteral("/home/.cache and /home/../etc"), QStringLiteral("/home/.cache and /home/../etc")},
        {bob, QStringLiteral("'/Users/anna',"), QStringLiteral("'~',")},
        {bob, QStringLiteral("'/Users/Shared', /Users/Shared."), QStringLiteral("'/Users/Shared', /Users/Shared.")},
        // A home outside /home is known only as itself.
        {elsewhere, QStringLiteral("'/srv/people/bob',"), QStringLiteral("'~',")},
        {elsewhere, QStringLiteral("in /srv/people/bob."), QStringLiteral("in ~.")},
        {elsewhere, QStringLiteral("/srv/people/bob:/srv/people/bob/bin"), QStringLiteral("~:~/bin")},
        {elsewhere, QStringLiteral("/srv/people/bobby/x"), QStringLiteral("/srv/people/bobby/x")},
        {elsewhere, QStringLiteral("'/srv/people/bobby',"), QStringLiteral("'/srv/people/bobby',")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::redactingUserPaths(c.text, c.homes), c.expected) << qPrintable(c.text);
}

TEST(LogRedactionTest, UsesThisProcesssHomeFolder)
{
    // The test's home lies in the temporary folder, not under /home.
    const QString home = QDir::homePath();
    // Under /home the general rule for user names would also replace the longer name used below,
    // and the check for an unchanged path could not hold.
    ASSERT_FALSE(home.startsWith(QLatin1String("/home/")));
    EXPECT_TRUE(Log::homeFolders().contains(home));
    EXPECT_EQ(Log::redactingUserPaths(home + QStringLiteral("/Pictures/a.png")), QStringLiteral("~/Pictures/a.png"));
    // With an x joined to it, the home is merely the beginning of another folder's name, so the
    // text has to come back unchanged.
    EXPECT_EQ(Log::redactingUserPaths(home + QStringLiteral("x/a.png")), home + QStringLiteral("x/a.png"));
    EXPECT_EQ(Log::redactingUserPaths(QStringLiteral("cannot write '") + home + QStringLiteral("'.")),
              QStringLiteral("cannot write '~'."));
}

TEST(LogRedactionTest, HomeFoldersAreCleanAndLongestFirst)
{
    QTemporaryDir dir;
    // The long real name and the short link name give the two spellings of this home different
    // lengths, so the order of the list can be checked.
    const QString real = dir.filePath(QStringLiteral("real-home"));
    const QString link = dir.filePath(QStringLiteral("h"));
    ASSERT_TRUE(QDir().mkpath(real));
    ASSERT_TRUE(QFile::link(real, link));

    // Both ASSERTs stand before HOME is changed. From here on there are just EXPECTs, which don't
    // leave the test, so the line that restores HOME is reached even after a failed check.
    const QByteArray saved = qgetenv("HOME");
    // The trailing slash must not survive into the list: the next check looks for the link's path
    // without it.
    qputenv("HOME", QFile::encodeName(link + QStringLiteral("/")));
    const QStringList folders = Log::homeFolders();
    EXPECT_TRUE(folders.contains(link)) << qPrintable(folders.join(QLatin1Char(',')));
    // Paths may be logged as HOME spells them or with links resolved, so both forms are expected.
    // The canonical form is computed here because the temporary folder may itself be reached
    // through a link.
    EXPECT_TRUE(folders.contains(QFileInfo(real).canonicalFilePath())) << qPrintable(folders.join(QLatin1Char(',')));
    for (qsizetype i = 1; i < folders.size(); ++i)
        EXPECT_GE(folders[i - 1].size(), folders[i].size());
    EXPECT_EQ(Log::redactingUserPaths(link + QStringLiteral("/a and ") + QFileInfo(real).canonicalFilePath() + QStringLiteral("/b")),
              QStringLiteral("~/a and ~/b"));

    // A home of "/" would swallow every path.
    qputenv("HOME", "/");
    EXPECT_FALSE(Log::homeFolders().contains(QStringLiteral("/")));
    EXPECT_EQ(Log::redactingUserPaths(QStringLiteral("/var/log/x")), QStringLiteral("/var/log/x"));
    // The environment belongs to the process, so a test that runs after this one would otherwise
    // take "/" for its home.
    qputenv("HOME", saved);
}

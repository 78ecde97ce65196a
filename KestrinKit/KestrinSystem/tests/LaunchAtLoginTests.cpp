/*
 * Checks how the autostart entry file is named, escaped and parsed, and how the login switch built
 * on it writes, keeps, replaces or removes that file. The switch tests work on the real standard
 * path, which depends on XDG_CONFIG_HOME, and look at the file itself as well as at the returned
 * state. Log output is captured where it is the only sign of what happened. The once-only default
 * also keeps a marker in a UserDefaults store, which these tests place in temporary folders.
 */
#include "KestrinKit/KestrinSystem/AutostartEntry.h"
#include "KestrinKit/KestrinSystem/LaunchAtLogin.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include "tests/support/CapturedLog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrin;

namespace {

QByteArray readFile(const QString& path)
{
    // A file that cannot be opened reads as empty, the same as an empty one.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

const QString appliedKey = QStringLiteral("launchAtLoginDefaultApplied");

void writeFile(const QString& path, const QByteArray& contents)
{
    // The autostart folder may not exist yet. The file is closed on return, so the code under test
    // sees the complete contents. A failed ASSERT leaves only this helper, not the calling test.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(contents);
}

} // namespace

TEST(AutostartEntry, LivesInTheAutostartFolderUnderTheBundleIdentifier)
{
    AppInfo info;
    info.bundleIdentifier = QStringLiteral("com.fenwold.quillmere");
    // Built from the variable itself, so the variable has to be set for this to match.
    EXPECT_EQ(AutostartEntry::standardFilePath(info),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/autostart/com.fenwold.quillmere.desktop"));
}

TEST(AutostartEntry, ExecValueKeepsThePathOneArgument)
{
    // In the backslash case one backslash becomes two by quoting and four by doubling. A percent
    // sign is doubled because Exec uses it for field codes. A real newline becomes a single
    // backslash and n, which is not doubled again.
    const std::pair<const char*, const char*> cases[] = {
        {"/usr/bin/brackwen", R"("/usr/bin/brackwen")"},
        {"/opt/My Apps/brackwen", R"("/opt/My Apps/brackwen")"},
        // Inside the quotes " ` $ \ take a backslash; then every backslash of the value is doubled.
        {R"(/tmp/a"b)", R"("/tmp/a\\"b")"},
        {"/tmp/$HOME`x`", R"("/tmp/\\$HOME\\`x\\`")"},
        {R"(/tmp/back\slash)", R"("/tmp/back\\\\slash")"},
        {"/tmp/100%/app", R"("/tmp/100%%/app")"},
        {"/tmp/new\nline", R"("/tmp/new\nline")"},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(AutostartEntry::execValue(QString::fromUtf8(path)), QString::fromUtf8(expected)) << path;
}

TEST(AutostartEntry, HiddenIsReadFromTheMainGroupOnly)
{
    // Spaces around the equals sign are accepted, a key merely ending in Hidden is not, and
    // another group's Hidden is ignored whether that group comes before or after the main one.
    const std::pair<const char*, bool> cases[] = {
        {"[Desktop Entry]\nExec=x\n", false},
        {"[Desktop Entry]\nHidden=true\n", true},
        {"[Desktop Entry]\nHidden = true\n", true},
        {"[Desktop Entry]\nHidden=false\n", false},
        {"[Desktop Entry]\nNotHidden=true\n", false},
        {"[Desktop Action quit]\nHidden=true\n[Desktop Entry]\nExec=x\n", false},
        {"[Desktop Entry]\nExec=x\n[Desktop Action quit]\nHidden=true\n", false},
    };
    for (const auto& [contents, hidden] : cases)
        EXPECT_EQ(AutostartEntry::isHidden(contents), hidden) << contents;
}

TEST(LaunchAtLogin, EnablingWritesAnEntryForThisExecutableAndDisablingRemovesIt)
{
    const QString path = AutostartEntry::standardFilePath();
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    // The return value is the state after the call, not success: switching off successfully
    // returns false below.
    EXPECT_TRUE(LaunchAtLogin::setEnabled(true));
    EXPECT_TRUE(LaunchAtLogin::isEnabled());
    const QByteArray contents = readFile(path);
    EXPECT_TRUE(contents.startsWith("[Desktop Entry]\n")) << contents.constData();
    EXPECT_TRUE(contents.contains("\nType=Application\n")) << contents.constData();
    // The line breaks on both sides make this match the whole Exec line, not just a part of it.
    EXPECT_TRUE(contents.contains(
        "\nExec=" + AutostartEntry::execValue(QCoreApplication::applicationFilePath()).toUtf8() + "\n"))
        << contents.constData();
    EXPECT_FALSE(LaunchAtLogin::needsApproval());

    EXPECT_FALSE(LaunchAtLogin::setEnabled(false));
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
}

TEST(LaunchAtLogin, WishingTheCurrentStateTouchesNothing)
{
    const QString path = AutostartEntry::standardFilePath();
    // An entry that starts another program still counts as enabled, so asking for enabled must not
    // rewrite its Exec.
    const QByteArray own = "[Desktop Entry]\nType=Application\nExec=/somewhere/else\n";
    writeFile(path, own);
    EXPECT_TRUE(LaunchAtLogin::setEnabled(true));
    EXPECT_EQ(readFile(path), own);

    // A hidden entry counts as disabled although the file exists, and asking for disabled keeps it
    // instead of deleting it.
    const QByteArray hidden = "[Desktop Entry]\nType=Application\nHidden=true\n";
    writeFile(path, hidden);
    EXPECT_FALSE(LaunchAtLogin::isEnabled());
    EXPECT_FALSE(LaunchAtLogin::setEnabled(false));
    EXPECT_EQ(readFile(path), hidden);
}

TEST(LaunchAtLogin, HiddenEntryIsReplacedWhenEnabling)
{
    const QString path = AutostartEntry::standardFilePath();
    writeFile(path, "[Desktop Entry]\nType=Application\nHidden=true\n");
    // Here the wish differs from the hidden state, so the file is written anew and the Hidden key
    // must not be carried over.
    EXPECT_TRUE(LaunchAtLogin::setEnabled(true));
    EXPECT_FALSE(readFile(path).contains("Hidden"));
}

TEST(LaunchAtLogin, FailureIsLoggedAndShowsInTheAnswer)
{
    // A plain file where the autostart folder should be.
    const QString folder = QFileInfo(AutostartEntry::standardFilePath()).absolutePath();
    // Creates only the parent, leaving the name of the autostart folder free for the plain file.
    QDir().mkpath(QFileInfo(folder).absolutePath());
    writeFile(folder, "not a folder");
    // Starts after the setup, so the single line expected below comes from setEnabled alone.
    CapturedLog log;
    EXPECT_FALSE(LaunchAtLogin::setEnabled(true));
    const QStringList lines = log.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines.first().startsWith(QStringLiteral("WARN Автозапуск: QFileDevice#"))) << lines.first().toStdString();
}

TEST(LaunchAtLogin, SettingsPageOpensNothingButSaysSo)
{
    CapturedLog log;
    LaunchAtLogin::openSystemSettings();
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines().first().startsWith(QStringLiteral("INFO Автозапуск: "))) << log.lines().first().toStdString();
}

TEST(LaunchAtLogin, DefaultEnablesOnlyTheFirstTime)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    EXPECT_TRUE(LaunchAtLogin::applyDefaultOnce(defaults, true, appliedKey));
    // The marker is what stops a second application; it lives in the defaults store, apart from
    // the entry file.
    EXPECT_EQ(defaults.value(appliedKey), QJsonValue(true));

    // The user turns it off: the default is not applied again.
    EXPECT_FALSE(LaunchAtLogin::setEnabled(false));
    // The default is still true, but the marker is set, so the answer is simply the current state:
    // off.
    EXPECT_FALSE(LaunchAtLogin::applyDefaultOnce(defaults, true, appliedKey));
    EXPECT_FALSE(QFileInfo::exists(AutostartEntry::standardFilePath()));
}

TEST(LaunchAtLogin, FalseDefaultNeverRemovesTheEntry)
{
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    ASSERT_TRUE(LaunchAtLogin::setEnabled(true));
    // Returns true because the entry is there, not because the default was applied. The marker is
    // stored even though nothing had to change.
    EXPECT_TRUE(LaunchAtLogin::applyDefaultOnce(defaults, false, appliedKey));
    EXPECT_EQ(defaults.value(appliedKey), QJsonValue(true));

    // A second store has no marker yet, so the false default is taken up afresh, this time with no
    // entry in place.
    QTemporaryDir other;
    UserDefaults fresh(other.filePath(QStringLiteral("defaults.json")));
    ASSERT_FALSE(LaunchAtLogin::setEnabled(false));
    EXPECT_FALSE(LaunchAtLogin::applyDefaultOnce(fresh, false, appliedKey));
    EXPECT_EQ(fresh.value(appliedKey), QJsonValue(true));
}

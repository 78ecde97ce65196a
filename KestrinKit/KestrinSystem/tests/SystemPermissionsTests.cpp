/*
 * Runs SystemPermissions against the real session and steers its answers through environment
 * variables: an x11 session type lets screen recording through, a wayland one denies it, and a
 * sound server path where nothing listens denies the microphone. The requested flags go to a
 * defaults file in a temporary folder. What a call did is read from the flag and from the captured
 * log lines, and for requestOrOpenSettings from the time it took as well. SetUp pins the X11
 * session before a test body runs.
 */
#include "KestrinKit/KestrinSystem/SystemPermissions.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/CapturedLog.h"
#include "KestrinKit/KestrinSystem/tests/ScopedEnvironment.h"

#include <QElapsedTimer>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

using namespace kestrin;

namespace {

// The %1 takes rawValue(permission), the same text linesOf searches for between the quotation
// marks.
const QString asking = QStringLiteral("INFO Разрешение «%1»: запрос");
const QString opening = QStringLiteral("INFO Разрешение «%1»: открываю Системные настройки");

class SystemPermissionsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
        m_environment.unset("WAYLAND_DISPLAY");
        m_environment.set("XDG_SESSION_TYPE", "x11");
    }

    // Screen recording is denied on a Wayland session.
    void denyScreenRecording() { m_environment.set("XDG_SESSION_TYPE", "wayland"); }
    // No sound server answers: the microphone is denied.
    void denyMicrophone() { m_environment.set("PULSE_SERVER", "unix:" + m_folder.filePath("none").toUtf8()); }

    // Keeps the lines of one permission, so that messages about others or from other code do not
    // upset an exact comparison.
    QStringList linesOf(const CapturedLog& log, SystemPermission permission) const
    {
        QStringList lines;
        for (const QString& line : log.lines()) {
            if (line.contains(QStringLiteral("«") + rawValue(permission) + QStringLiteral("»")))
                lines.append(line);
        }
        return lines;
    }

    // The order matters: the defaults file needs the folder's path and m_permissions takes
    // m_defaults, so each of these is built after the one it uses and destroyed before it.
    QTemporaryDir m_folder;
    UserDefaults m_defaults{m_folder.filePath(QStringLiteral("defaults.json"))};
    SystemPermissions m_permissions{m_defaults};
    ScopedEnvironment m_environment;
};

} // namespace

TEST_F(SystemPermissionsTest, RequestedFlagIsKeptUnderItsKeyAndStartsFalse)
{
    for (const SystemPermission permission : allSystemPermissions) {
        const QString key = QStringLiteral("kestrinkit.permission.requested.") + rawValue(permission);
        EXPECT_EQ(SystemPermissions::requestedKey(permission), key);
        EXPECT_FALSE(m_permissions.wasRequested(permission)) << key.toStdString();
        m_permissions.markRequested(permission);
        EXPECT_TRUE(m_permissions.wasRequested(permission)) << key.toStdString();
        EXPECT_EQ(m_defaults.value(key), QJsonValue(true)) << key.toStdString();
    }
    ASSERT_TRUE(m_defaults.flush());
    // A second object on the same path can know the flag only from the file, so this checks the
    // write and not the memory of m_defaults.
    UserDefaults reread(m_defaults.filePath());
    EXPECT_TRUE(SystemPermissions(reread).wasRequested(SystemPermission::microphone));
}

TEST_F(SystemPermissionsTest, RequestMarksLogsAndAnswersTheState)
{
    CapturedLog log;
    EXPECT_TRUE(QCoro::waitFor(m_permissions.request(SystemPermission::screenRecording)));
    EXPECT_TRUE(m_permissions.wasRequested(SystemPermission::screenRecording));
    EXPECT_EQ(linesOf(log, SystemPermission::screenRecording), QStringList{asking.arg("screenRecording")});

    denyScreenRecording();
    EXPECT_FALSE(QCoro::waitFor(m_permissions.request(SystemPermission::screenRecording)));
}

TEST_F(SystemPermissionsTest, OpeningSettingsAsksFirstOnlyWhereThatMakesSense)
{
    denyScreenRecording();
    denyMicrophone();
    CapturedLog log;
    m_permissions.openSettings(SystemPermission::screenRecording);
    EXPECT_TRUE(m_permissions.wasRequested(SystemPermission::screenRecording)) << "never asked: asked first";
    // The request made on the way writes no line of its own here: only the opening line is
    // expected.
    EXPECT_EQ(linesOf(log, SystemPermission::screenRecording), QStringList{opening.arg("screenRecording")});

    m_permissions.openSettings(SystemPermission::microphone);
    EXPECT_FALSE(m_permissions.wasRequested(SystemPermission::microphone)) << "the microphone asks by itself";
    EXPECT_EQ(linesOf(log, SystemPermission::microphone), QStringList{opening.arg("microphone")});
}

TEST_F(SystemPermissionsTest, AllowButtonFollowsTheStateAndTheFlag)
{
    struct Case {
        const char* name;
        SystemPermission permission;
        bool denied;
        bool requestedBefore;
        QStringList lines;
        bool waits; // 1.5 s between the request and the settings page
    };
    const Case cases[] = {
        {"granted", SystemPermission::screenRecording, false, false, {}, false},
        {"denied, asked before", SystemPermission::screenRecording, true, true,
         {opening.arg("screenRecording")}, false},
        {"denied, never asked", SystemPermission::screenRecording, true, false,
         {asking.arg("screenRecording"), opening.arg("screenRecording")}, true},
        {"microphone denied, never asked", SystemPermission::microphone, true, false, {asking.arg("microphone")},
         false},
        {"microphone denied, asked before", SystemPermission::microphone, true, true, {opening.arg("microphone")},
         false},
    };
    for (const Case& c : cases) {
        // Fresh objects per row, or a flag set by one row could count as asked before in the next.
        // At the end of the row the environment goes back to the X11 session from SetUp.
        ScopedEnvironment environment;
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
        SystemPermissions permissions(defaults);
        if (c.denied) {
            environment.set("XDG_SESSION_TYPE", "wayland");
            environment.set("PULSE_SERVER", "unix:" + folder.filePath("none").toUtf8());
        }
        if (c.requestedBefore)
            permissions.markRequested(c.permission);
        CapturedLog log;
        QElapsedTimer timer;
        timer.start();
        QCoro::waitFor(permissions.requestOrOpenSettings(c.permission));
        EXPECT_EQ(linesOf(log, c.permission), c.lines) << c.name;
        // The pause is 1500 ms; 1450 leaves room for timer tolerance, and 1400 keeps rows without
        // a pause clearly below it.
        if (c.waits)
            EXPECT_GE(timer.elapsed(), 1450) << c.name;
        else
            EXPECT_LT(timer.elapsed(), 1400) << c.name;
        // Nothing is asked when the permission is granted, so the flag stays unset; in the denied
        // rows it was set beforehand or by the request.
        EXPECT_EQ(permissions.wasRequested(c.permission), c.denied) << c.name;
    }
}

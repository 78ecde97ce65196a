/*
 * Checks how LivePermissionChecker remembers that screen capture was requested, and when it asks
 * again whether it is granted. The tests steer the answer through XDG_SESSION_TYPE, where x11
 * counts as granted and wayland as not, and keep the stored state in a defaults file in a
 * temporary folder. Those that expect a grant also need an X display.
 */
#include "Tarnwick/Platform/System/LivePermissionChecker.h"

#include "tests/support/CapturedLog.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/SystemPermissions.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include <QJsonValue>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <mutex>

using namespace tarnwick;
using kestrin::SystemPermission;
using kestrin::SystemPermissions;
using kestrin::UserDefaults;

namespace {

const QString requestedKey = SystemPermissions::requestedKey(SystemPermission::screenRecording);


// Sets the session type for the length of a scope and puts the former value back at its end.
// Nested objects unwind in reverse order, so each restores what it found.
class SessionType {
public:
    explicit SessionType(const QByteArray& type) : m_saved(qgetenv("XDG_SESSION_TYPE")) { qputenv("XDG_SESSION_TYPE", type); }
    ~SessionType() { qputenv("XDG_SESSION_TYPE", m_saved); }

private:
    QByteArray m_saved;
};

} // namespace

TEST(LivePermissionChecker, RequestOfAnOlderVersionCountsAsMade)
{
    struct Case {
        const char* name;
        QJsonValue legacy;
        bool requested;
    };
    // Only a stored Boolean true counts as a request: the string "true" does not, nor does a
    // missing key.
    const Case cases[] = {
        {"true", QJsonValue(true), true},
        {"false", QJsonValue(false), false},
        {"missing", QJsonValue(QJsonValue::Undefined), false},
        {"not a Boolean", QJsonValue(QStringLiteral("true")), false},
    };
    for (const Case& c : cases) {
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
        // The missing case leaves the key unwritten instead of storing an undefined value.
        if (!c.legacy.isUndefined())
            defaults.setValue(QStringLiteral("screenCaptureRequested"), c.legacy);
        LivePermissionChecker checker(defaults);
        EXPECT_EQ(checker.hasRequestedScreenCapture(), c.requested) << c.name;
        // The answer must by now stand under the current key too. A missing value reads as false
        // here, so the cases without a request pass whether or not false was written.
        EXPECT_EQ(defaults.value(requestedKey).toBool(false), c.requested) << c.name;
        EXPECT_EQ(defaults.value(QStringLiteral("screenCaptureRequested")), c.legacy) << c.name << ": the old key stays";
    }
}

TEST(LivePermissionChecker, RequestLogsItsAnswer)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    const std::pair<QByteArray, bool> cases[] = {{"x11", true}, {"wayland", false}};
    for (const auto& [session, granted] : cases) {
        SessionType type(session);
        QTemporaryDir folder;
        UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
        // A new checker for each session, because a checker keeps a granted answer: one shared by
        // both would still say true under wayland.
        LivePermissionChecker checker(defaults);
        EXPECT_EQ(checker.isScreenCaptureGranted(), granted) << session.constData();
        CapturedLog log;
        EXPECT_EQ(QCoro::waitFor(checker.requestScreenCapture()), granted) << session.constData();
        const QString line = QStringLiteral("INFO [permissions] Screen capture request returned ")
            + (granted ? QStringLiteral("true") : QStringLiteral("false"));
        EXPECT_TRUE(log.lines().contains(line)) << log.lines().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(checker.hasRequestedScreenCapture());
    }
}

// Each capture asks; the answer "granted" is kept for the launch, while "not granted" is
// asked again, so that a display that comes later is found.
TEST(LivePermissionChecker, AGrantedScreenCaptureIsNotAskedAgain)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QTemporaryDir folder;
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.json")));
    {
        const SessionType wayland("wayland");
        LivePermissionChecker checker(defaults);
        EXPECT_FALSE(checker.isScreenCaptureGranted());
        // Replaces wayland while the same checker lives on. At the end of the block this object
        // puts wayland back first, then the outer one restores the original value.
        const SessionType x11("x11");
        EXPECT_TRUE(checker.isScreenCaptureGranted()) << "asked again";
    }
    const SessionType x11("x11");
    // A new checker whose first answer is "granted", so the change to wayland below must not reach
    // it.
    LivePermissionChecker checker(defaults);
    EXPECT_TRUE(checker.isScreenCaptureGranted());
    const SessionType wayland("wayland");
    EXPECT_TRUE(checker.isScreenCaptureGranted()) << "kept";
}

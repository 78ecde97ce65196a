/*
 * Checks which permissions PermissionProbe reports as granted or denied in different surroundings.
 * Each test arranges these through environment variables, an X server with an extension switched
 * off, or a sound server address that fails, and then asks for the status. The variables that mark
 * a Wayland session are set explicitly in the X11 tests, because either of them would change the
 * answer. The tests of the sound server also measure the time, as a missing or silent server must
 * not hold up the caller.
 */
#include "KestrinKit/KestrinSystem/PermissionProbe.h"

#include "KestrinKit/KestrinSystem/tests/ScopedEnvironment.h"
#include "tests/support/PrivateDesktop.h"

#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrin;

namespace {

// The probe reads the live desktop: these tests run inside scripts/test-desktop.
void requireTestDesktop()
{
    // The ASSERT macros need a function that returns void. A failure marks the test as failed and
    // leaves this function, not its caller.
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("PULSE_SERVER")) << "needs PulseAudio: run under scripts/test-desktop";
}

// A second X server of the test's own, started with some extensions switched off. It does
// not reset when its last client leaves: the probe connects anew for every question.
brackwen::testing::PrivateDesktop::Options withoutExtensions(const QStringList& disabledExtensions)
{
    // No window manager is needed, as only the server's extensions matter here.
    brackwen::testing::PrivateDesktop::Options options{.windowManager = false};
    // Each name becomes a pair of arguments, such as "-extension XTEST", with which the X server
    // switches that extension off.
    for (const QString& extension : disabledExtensions)
        options.serverArguments << QStringLiteral("-extension") << extension;
    return options;
}

} // namespace

TEST(PermissionProbe, TestDesktopGrantsWhatItOffers)
{
    requireTestDesktop();
    ScopedEnvironment environment;
    environment.unset("WAYLAND_DISPLAY");
    environment.set("XDG_SESSION_TYPE", "x11");
    const std::pair<SystemPermission, PermissionStatus> cases[] = {
        {SystemPermission::screenRecording, PermissionStatus::granted},
        {SystemPermission::accessibility, PermissionStatus::granted},
        {SystemPermission::postEvents, PermissionStatus::granted},
        {SystemPermission::inputMonitoring, PermissionStatus::granted},
        {SystemPermission::microphone, PermissionStatus::granted},
        {SystemPermission::speechRecognition, PermissionStatus::denied},
    };
    // Compares the names of the values, so that a failure prints readable words.
    for (const auto& [permission, expected] : cases)
        EXPECT_EQ(caseName(PermissionProbe::status(permission)), caseName(expected)) << rawValue(permission).toStdString();
}

TEST(PermissionProbe, WaylandSessionDeniesScreenRecordingEvenWithAnXServer)
{
    requireTestDesktop();
    // Either variable alone must be enough to be taken for Wayland, so each gets a round of its
    // own.
    const std::pair<QByteArray, QByteArray> sessions[] = {
        {"XDG_SESSION_TYPE", "wayland"},
        {"WAYLAND_DISPLAY", "wayland-0"},
    };
    for (const auto& [variable, value] : sessions) {
        ScopedEnvironment environment;
        environment.unset("WAYLAND_DISPLAY");
        environment.set("XDG_SESSION_TYPE", "x11");
        // Has to come after the X11 settings above: in the first round it replaces "x11", in the
        // second it brings back the variable that was just unset.
        environment.set(variable, value);
        EXPECT_TRUE(PermissionProbe::isWaylandSession()) << variable.constData();
        EXPECT_EQ(PermissionProbe::status(SystemPermission::screenRecording), PermissionStatus::denied)
            << variable.constData();
    }
}

TEST(PermissionProbe, WithoutAnXServerTheInputPermissionsAreDenied)
{
    ScopedEnvironment environment;
    environment.unset("DISPLAY");
    environment.unset("WAYLAND_DISPLAY");
    // Together with the unset WAYLAND_DISPLAY this rules out the Wayland case, so the denials come
    // from the missing X server.
    environment.set("XDG_SESSION_TYPE", "x11");
    for (const SystemPermission permission : {SystemPermission::screenRecording, SystemPermission::accessibility,
                                              SystemPermission::postEvents, SystemPermission::inputMonitoring})
        EXPECT_EQ(PermissionProbe::status(permission), PermissionStatus::denied) << rawValue(permission).toStdString();
}

TEST(PermissionProbe, XServerWithoutXTestDeniesSyntheticInputOnly)
{
    const brackwen::testing::PrivateDesktop server(withoutExtensions({QStringLiteral("XTEST")}));
    ASSERT_TRUE(server.failure().isEmpty()) << server.failure().toStdString();
    ScopedEnvironment environment;
    environment.set("DISPLAY", server.name());
    environment.unset("WAYLAND_DISPLAY");
    environment.set("XDG_SESSION_TYPE", "x11");
    const auto features = PermissionProbe::x11Features();
    // Stops the test when there is no value, because the lines below dereference it.
    ASSERT_TRUE(features.has_value());
    EXPECT_FALSE(features->xtest);
    EXPECT_TRUE(features->xinput2);
    // This and postEvents are denied together with the missing XTest, while the two after them
    // stay granted on the same server.
    EXPECT_EQ(PermissionProbe::status(SystemPermission::accessibility), PermissionStatus::denied);
    EXPECT_EQ(PermissionProbe::status(SystemPermission::postEvents), PermissionStatus::denied);
    EXPECT_EQ(PermissionProbe::status(SystemPermission::inputMonitoring), PermissionStatus::granted);
    EXPECT_EQ(PermissionProbe::status(SystemPermission::screenRecording), PermissionStatus::granted);
}

TEST(PermissionProbe, MicrophoneIsDeniedWhenNoSoundServerAnswers)
{
    QTemporaryDir folder;
    ScopedEnvironment environment;
    // Points into a new, empty folder, so nothing can be listening at that path.
    environment.set("PULSE_SERVER", "unix:" + QFile::encodeName(folder.filePath(QStringLiteral("no-such-socket"))));
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(PermissionProbe::status(SystemPermission::microphone), PermissionStatus::denied);
    // The denial must come quickly, not after a long wait for a server that is not there.
    EXPECT_LT(timer.elapsed(), 2000);
}

TEST(PermissionProbe, SoundServerThatNeverAnswersIsGivenUpAfterTheLimit)
{
    // A socket that takes connections (the kernel's backlog) but never answers.
    QTemporaryDir folder;
    const QString socketPath = folder.filePath(QStringLiteral("silent"));
    // Listens, but the test neither accepts a connection nor writes to one, so a client can
    // connect and then waits for a reply in vain.
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(socketPath)) << silent.errorString().toStdString();
    ScopedEnvironment environment;
    environment.set("PULSE_SERVER", "unix:" + QFile::encodeName(socketPath));
    QElapsedTimer timer;
    timer.start();
    EXPECT_FALSE(PermissionProbe::soundServerAnswers(std::chrono::milliseconds(300)));
    // Shows that the limit was really waited for and the connection not simply refused; 250
    // instead of 300 leaves room for timer inaccuracy.
    EXPECT_GE(timer.elapsed(), 250);
    EXPECT_LT(timer.elapsed(), 2000);
}

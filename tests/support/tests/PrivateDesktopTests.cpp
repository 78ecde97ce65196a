/*
 * Checks that PrivateDesktop and SoundServer start a server again when it does not come up, and
 * give up after startAttempts. FlakyServer puts a script with the server's name first on PATH; it
 * counts its starts in a file and fails the first few. The tests compare that count with the
 * expected one, so both a missing and a surplus retry show. The fake has to exist before the
 * desktop or sound server and outlive it.
 */
#include "tests/support/PrivateDesktop.h"
#include "tests/support/SoundServer.h"
#include "tests/support/X11Client.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brackwen::testing;

namespace {

// A stand-in for a server program, first on PATH while it lives: its first `failures`
// starts fail as `failing` says (a shell snippet), the later ones run the real program.
class FlakyServer {
public:
    FlakyServer(const QString& program, int failures, const QByteArray& failing)
        : m_path(qgetenv("PATH")), m_counter(m_folder.filePath(QStringLiteral("starts")))
    {
        // Looked up before PATH changes, or the search would find the script itself and it would
        // run itself for ever.
        const QString real = QStandardPaths::findExecutable(program);
        QFile script(m_folder.filePath(program));
        // With failures at 1, the first start reads 0, writes 1 and fails; the second reads 1,
        // writes 2 and goes on to the real program. exec keeps the process id, so signals from the
        // starter reach the real server.
        const QByteArray text = "#!/bin/sh\n"
                                "starts=$(cat '" + QFile::encodeName(m_counter) + "' 2>/dev/null || echo 0)\n"
                                "echo $((starts + 1)) > '" + QFile::encodeName(m_counter) + "'\n"
                                "if [ \"$starts\" -lt " + QByteArray::number(failures) + " ]; then\n"
                                + failing + "\nfi\n"
                                "exec '" + QFile::encodeName(real) + "' \"$@\"\n";
        // A program that is not installed or a script that cannot be written shows in isReady(),
        // so the tests can stop there instead of blaming the retries.
        m_ready = !real.isEmpty() && script.open(QIODevice::WriteOnly) && script.write(text) == text.size()
            && script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The old PATH stays behind the folder, since the script itself needs cat from it.
        qputenv("PATH", QFile::encodeName(m_folder.path()) + ':' + m_path);
    }
    ~FlakyServer() { qputenv("PATH", m_path); }
    FlakyServer(const FlakyServer&) = delete;
    FlakyServer& operator=(const FlakyServer&) = delete;

    bool isReady() const { return m_ready; }
    int starts() const
    {
        // The file appears with the first start, so a missing one means 0.
        QFile file(m_counter);
        return file.open(QIODevice::ReadOnly) ? file.readAll().trimmed().toInt() : 0;
    }

private:
    QTemporaryDir m_folder;
    QByteArray m_path;
    QString m_counter;
    bool m_ready = false;
};

// What another X server starting beside it does to a start: it takes the number first, or
// it takes over the socket of the number written.
const QByteArray lostTheNumber = "echo '_XSERVTransMakeAllCOTSServerListeners: server already running' >&2; exit 1";
// The process stays alive, so only trying the number can show that it is dead. exec puts sleep in
// the shell's place, which leaves no child behind when the process is ended.
const QByteArray wroteADeadNumber = "echo 65000; exec sleep 60";

struct FlakyCase {
    const char* name;
    QByteArray failing;
    int failures;
    bool up;
    int starts;
};

} // namespace

TEST(PrivateDesktopTest, AServerThatDoesNotComeUpIsStartedAgainAFewTimes)
{
    // A server that comes up needs one start more than its failures: 2 failures make 3 starts. 100
    // failures are more than the attempts allowed, so the count stops at startAttempts.
    const FlakyCase cases[] = {
        {"ends at once", lostTheNumber, 1, true, 2},
        {"writes a number nobody answers on", wroteADeadNumber, 2, true, 3},
        {"never comes up", lostTheNumber, 100, false, PrivateDesktop::startAttempts},
    };
    for (const FlakyCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Made anew for each case, so the count begins at 0. Being declared before the desktop, it
        // is destroyed after it.
        const FlakyServer xvfb(QStringLiteral("Xvfb"), c.failures, c.failing);
        ASSERT_TRUE(xvfb.isReady());
        const PrivateDesktop desktop({.size = QSize(320, 240), .windowManager = false});
        EXPECT_EQ(desktop.failure().isEmpty(), c.up) << desktop.failure().toStdString();
        EXPECT_EQ(xvfb.starts(), c.starts);
        if (c.up) {
            EXPECT_TRUE(X11Client(desktop.name()).isValid()) << desktop.name().constData();
        } else {
            // The text comes from the script's error output, so this also checks that the server's
            // own words reach failure().
            EXPECT_TRUE(desktop.failure().contains(QStringLiteral("server already running")))
                << desktop.failure().toStdString();
            EXPECT_TRUE(desktop.name().isEmpty());
        }
    }
}

TEST(SoundServerTest, AServerThatEndsAtOnceIsStartedAgainOnASocketOfItsOwn)
{
    const FlakyCase cases[] = {
        {"ends once", "exit 1", 1, true, 2},
        {"never comes up", "exit 1", 100, false, SoundServer::startAttempts},
    };
    for (const FlakyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const FlakyServer pulseaudio(QStringLiteral("pulseaudio"), c.failures, c.failing);
        ASSERT_TRUE(pulseaudio.isReady());
        // Takes the process's environment as it is now, with the script's folder already first on
        // PATH.
        const SoundServer server;
        EXPECT_EQ(server.isUp(), c.up);
        EXPECT_EQ(pulseaudio.starts(), c.starts);
    }
}

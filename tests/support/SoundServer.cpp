/*
 * Runs a private PulseAudio as a child process and can point this process's PULSE_SERVER at it for
 * a scope. The constructor calls start() until one attempt succeeds or the attempts run out, with
 * stop() after each failure, so no server process is kept while m_up is false. The socket path
 * comes from the current folder, which means that address() changes with each attempt. The
 * readiness check and the choice of default devices both go through pactl(), which talks to that
 * same address.
 */
#include "tests/support/SoundServer.h"

#include <QDeadlineTimer>
#include <QFile>

#include <sys/prctl.h>

#include <csignal>

namespace brackwen::testing {

SoundServer::SoundServer(const QProcessEnvironment& environment) : m_environment(environment)
{
    for (int attempt = 1; attempt <= startAttempts && !m_up; ++attempt) {
        m_up = start();
        if (!m_up) {
            stop();
            qWarning("sound server, attempt %d of %d did not come up", attempt, startAttempts);
        }
    }
}

SoundServer::~SoundServer()
{
    stop();
}

bool SoundServer::start()
{
    // The new folder gives this attempt a new socket path. The folder it replaces is deleted here,
    // so the server that used it must have been stopped before.
    m_folder = std::make_unique<QTemporaryDir>();
    if (!m_folder->isValid())
        return false;
    const QString sink = QStringLiteral("brackwen_speakers");
    const QString source = QStringLiteral("brackwen_microphone");
    QProcessEnvironment serverEnvironment = m_environment;
    // Away from the session bus, where the test desktop's server holds the well-known name,
    // and from its state folder.
    serverEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    serverEnvironment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder->path());
    serverEnvironment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder->path());
    m_server = std::make_unique<QProcess>();
    m_server->setProcessEnvironment(serverEnvironment);
    // Runs in the child before it becomes pulseaudio. The kernel then sends SIGTERM when the
    // thread that started it ends, so a test that crashes leaves no server behind.
    m_server->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server->start(QStringLiteral("pulseaudio"),
                    {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                     QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                     QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socketPath()),
                     QStringLiteral("-L"),
                     QStringLiteral("module-null-sink sink_name=%1 sink_properties=device.description=Speakers").arg(sink),
                     QStringLiteral("-L"), QStringLiteral("module-sine sink=%1 frequency=440").arg(sink),
                     QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=%1 frequency=880").arg(source)});
    if (!m_server->waitForStarted(5000))
        return false;
    QDeadlineTimer deadline(10000);
    // A started process does not listen yet, so pactl is asked until it exits with 0. The deadline
    // is looked at only between calls.
    while (pactl({QStringLiteral("info")}) != 0) {
        // Waiting on the process is what notices that it ended.
        if (deadline.hasExpired() || m_server->waitForFinished(50))
            return false;
    }
    return pactl({QStringLiteral("set-default-sink"), sink}) == 0
        && pactl({QStringLiteral("set-default-source"), source}) == 0;
}

void SoundServer::stop()
{
    if (m_server && m_server->state() != QProcess::NotRunning) {
        m_server->terminate();
        if (!m_server->waitForFinished(3000)) {
            m_server->kill();
            m_server->waitForFinished(3000);
        }
    }
    m_server.reset();
}

int SoundServer::pactl(const QStringList& arguments) const
{
    // A pactl that cannot start or takes over 10 s gives -1, which differs from its own exit
    // codes; a hung one is killed as the local QProcess goes.
    QProcess process;
    QProcessEnvironment environment = m_environment;
    environment.insert(QStringLiteral("PULSE_SERVER"), address());
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("pactl"), arguments);
    if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    return process.exitCode();
}

SoundServerInUse::SoundServerInUse(const SoundServer& server)
    : m_before(qgetenv("PULSE_SERVER")), m_wasSet(qEnvironmentVariableIsSet("PULSE_SERVER"))
{
    qputenv("PULSE_SERVER", QFile::encodeName(server.address()));
}

SoundServerInUse::~SoundServerInUse()
{
    // A variable that was set but empty must come back empty, not vanish, which is why the flag is
    // kept beside the bytes.
    if (m_wasSet)
        qputenv("PULSE_SERVER", m_before);
    else
        qunsetenv("PULSE_SERVER");
}

} // namespace brackwen::testing

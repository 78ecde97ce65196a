#include "tests/support/SoundServer.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>

namespace brackwen::testing {

SoundServer::SoundServer(const QProcessEnvironment& environment) : m_environment(environment)
{
    if (!m_folder.isValid())
        return;
    const QString sink = QStringLiteral("brackwen_speakers");
    const QString source = QStringLiteral("brackwen_microphone");
    QProcessEnvironment serverEnvironment = m_environment;
    // Away from the session bus, where the test desktop's server holds the well-known name,
    // and from its state folder.
    serverEnvironment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    serverEnvironment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_folder.path());
    serverEnvironment.insert(QStringLiteral("PULSE_STATE_PATH"), m_folder.path());
    m_server.setProcessEnvironment(serverEnvironment);
    m_server.setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_server.start(QStringLiteral("pulseaudio"),
                   {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
                    QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
                    QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1")
                        .arg(m_folder.filePath(QStringLiteral("native"))),
                    QStringLiteral("-L"),
                    QStringLiteral("module-null-sink sink_name=%1 sink_properties=device.description=Speakers").arg(sink),
                    QStringLiteral("-L"), QStringLiteral("module-sine sink=%1 frequency=440").arg(sink),
                    QStringLiteral("-L"), QStringLiteral("module-sine-source source_name=%1 frequency=880").arg(source)});
    if (!m_server.waitForStarted(5000))
        return;
    QDeadlineTimer deadline(10000);
    while (pactl({QStringLiteral("info")}) != 0) {
        if (deadline.hasExpired() || m_server.state() == QProcess::NotRunning)
            return;
        QThread::msleep(50);
    }
    m_up = pactl({QStringLiteral("set-default-sink"), sink}) == 0
        && pactl({QStringLiteral("set-default-source"), source}) == 0;
}

SoundServer::~SoundServer()
{
    if (m_server.state() == QProcess::NotRunning)
        return;
    m_server.terminate();
    if (!m_server.waitForFinished(3000)) {
        m_server.kill();
        m_server.waitForFinished(3000);
    }
}

int SoundServer::pactl(const QStringList& arguments) const
{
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
    if (m_wasSet)
        qputenv("PULSE_SERVER", m_before);
    else
        qunsetenv("PULSE_SERVER");
}

} // namespace brackwen::testing

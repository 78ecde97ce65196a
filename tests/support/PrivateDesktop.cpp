#include "tests/support/PrivateDesktop.h"

#include "tests/support/X11Client.h"

#include <QDeadlineTimer>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>

namespace brackwen::testing {

namespace {

void stop(std::unique_ptr<QProcess>& process)
{
    if (!process || process->state() == QProcess::NotRunning)
        return;
    process->terminate();
    if (!process->waitForFinished(3000)) {
        process->kill();
        process->waitForFinished(3000);
    }
}

} // namespace

PrivateDesktop::PrivateDesktop(const Options& options)
{
    const QString screen = QStringLiteral("%1x%2x24").arg(options.size.width()).arg(options.size.height());
    // -displayfd 1: the server picks a free display and writes its number to our pipe.
    const QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                QStringLiteral("-noreset")};
    m_server = start(QStringLiteral("Xvfb"), arguments + options.serverArguments);
    QDeadlineTimer deadline(10000);
    while (!m_server->canReadLine() && !deadline.hasExpired() && m_server->state() != QProcess::NotRunning)
        m_server->waitForReadyRead(100);
    const QByteArray number = m_server->readLine().trimmed();
    if (number.isEmpty()) {
        m_failure = QStringLiteral("Xvfb did not start: ") + QString::fromLocal8Bit(m_server->readAllStandardError());
        return;
    }
    m_name = ':' + number;
    if (!options.windowManager)
        return;
    m_windowManager = start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!waitForWindowManager()) {
        m_failure = QStringLiteral("openbox did not start on ") + QString::fromLatin1(m_name);
        return;
    }
    if (!options.compositor)
        return;
    if (!startCompositor())
        m_failure = QStringLiteral("xcompmgr (scripts/install-deps) did not start on ") + QString::fromLatin1(m_name);
}

PrivateDesktop::~PrivateDesktop()
{
    stop(m_soundServer);
    stop(m_compositor);
    stop(m_windowManager);
    stop(m_server);
}

bool PrivateDesktop::startCompositor(const QStringList& arguments)
{
    stop(m_compositor);
    m_compositor = start(QStringLiteral("xcompmgr"), arguments);
    return waitForCompositor();
}

bool PrivateDesktop::stopCompositor()
{
    stop(m_compositor);
    return waitForCompositor(false);
}

bool PrivateDesktop::startSoundServer()
{
    m_soundFolder = std::make_unique<QTemporaryDir>();
    if (!m_soundFolder->isValid())
        return false;
    const QString socket = m_soundFolder->filePath(QStringLiteral("native"));
    const QString sink = QStringLiteral("brackwen_speakers");
    const QString source = QStringLiteral("brackwen_microphone");
    m_soundServer = std::make_unique<QProcess>();
    QProcessEnvironment environment = this->environment();
    // Away from the session bus, where the test desktop's server holds the well-known name,
    // and from its state folder.
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=/nonexistent/bus"));
    environment.insert(QStringLiteral("PULSE_RUNTIME_PATH"), m_soundFolder->path());
    environment.insert(QStringLiteral("PULSE_STATE_PATH"), m_soundFolder->path());
    m_soundServer->setProcessEnvironment(environment);
    m_soundServer->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    m_soundServer->start(
        QStringLiteral("pulseaudio"),
        {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--exit-idle-time=-1"),
         QStringLiteral("--use-pid-file=no"), QStringLiteral("--disable-shm=yes"), QStringLiteral("-L"),
         QStringLiteral("module-native-protocol-unix socket=%1 auth-anonymous=1").arg(socket), QStringLiteral("-L"),
         QStringLiteral("module-null-sink sink_name=%1 sink_properties=device.description=Speakers").arg(sink),
         QStringLiteral("-L"), QStringLiteral("module-sine sink=%1 frequency=440").arg(sink), QStringLiteral("-L"),
         QStringLiteral("module-sine-source source_name=%1 frequency=880").arg(source)});
    if (!m_soundServer->waitForStarted(5000))
        return false;
    m_soundServerName = QStringLiteral("unix:") + socket;
    QDeadlineTimer deadline(10000);
    while (run(QStringLiteral("pactl"), {QStringLiteral("info")}) != 0) {
        if (deadline.hasExpired() || m_soundServer->state() == QProcess::NotRunning)
            return false;
        QThread::msleep(50);
    }
    return run(QStringLiteral("pactl"), {QStringLiteral("set-default-sink"), sink}) == 0
        && run(QStringLiteral("pactl"), {QStringLiteral("set-default-source"), source}) == 0;
}

QProcessEnvironment PrivateDesktop::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!m_name.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (!m_soundServerName.isEmpty())
        environment.insert(QStringLiteral("PULSE_SERVER"), m_soundServerName);
    return environment;
}

std::unique_ptr<QProcess> PrivateDesktop::start(const QString& program, const QStringList& arguments) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    // Gone with the test process, even when it crashes.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(program, arguments);
    process->waitForStarted(5000);
    return process;
}

int PrivateDesktop::run(const QString& program, const QStringList& arguments, QByteArray* output,
                        int timeoutMs) const
{
    auto process = start(program, arguments);
    if (!process->waitForFinished(timeoutMs) || process->exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process->readAllStandardOutput();
    return process->exitCode();
}

// Ready once it has managed a window of ours. (Just after start-up openbox can leave a
// window unmanaged until some later event wakes it, so it is poked until it answers.)
bool PrivateDesktop::waitForWindowManager() const
{
    X11Client x(m_name);
    if (!x.isValid())
        return false;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const xcb_window_t probe = x.createWindow(QRect(0, 0, 10, 10), 0);
        bool managed = false;
        QDeadlineTimer attempt(500);
        while (!managed && !attempt.hasExpired()) {
            QThread::msleep(20);
            managed = x.clientList().contains(probe);
        }
        x.destroyWindow(probe);
        if (managed) {
            QDeadlineTimer gone(2000);
            while (x.clientList().contains(probe) && !gone.hasExpired())
                QThread::msleep(20);
            return true;
        }
    }
    return false;
}

bool PrivateDesktop::waitForCompositor(bool running) const
{
    X11Client x(m_name);
    QDeadlineTimer deadline(10000);
    while (!deadline.hasExpired()) {
        if (x.isValid() && (x.selectionOwner("_NET_WM_CM_S0") != XCB_WINDOW_NONE) == running)
            return true;
        if (running && (!m_compositor || m_compositor->state() == QProcess::NotRunning))
            return false;
        QThread::msleep(20);
    }
    return false;
}

} // namespace brackwen::testing

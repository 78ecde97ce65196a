/*
 * Brings up an X server and its helper programs as child processes, and waits for evidence that
 * each one works, not just that it was launched. The constructor repeats the whole sequence until
 * an attempt succeeds or the attempts run out, tearing everything down in between. The order
 * matters: the server's display number becomes m_name, environment() turns that into DISPLAY, and
 * start() passes it to each later program. The waiting functions connect to the display as X
 * clients to see whether the window manager or compositor has taken effect.
 */
#include "tests/support/PrivateDesktop.h"

#include "tests/support/X11Client.h"

#include <QDeadlineTimer>
#include <QThread>

#include <sys/prctl.h>

#include <csignal>

namespace brackwen::testing {

namespace {

// Asks with SIGTERM and uses SIGKILL only after 3 seconds. The pointer stays set, so the caller
// decides whether to reset it.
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
    for (int attempt = 1; attempt <= startAttempts; ++attempt) {
        m_failure = bringUp(options);
        if (m_failure.isEmpty())
            return;
        // Clears the name and processes so that the next attempt cannot mix with this one;
        // m_failure survives, and after the last attempt it holds that attempt's reason.
        tearDown();
        qWarning("private desktop, attempt %d of %d: %s", attempt, startAttempts, qPrintable(m_failure));
    }
    m_failure += QStringLiteral(" (%1 attempts)").arg(startAttempts);
}

PrivateDesktop::~PrivateDesktop()
{
    tearDown();
}

QString PrivateDesktop::bringUp(const Options& options)
{
    if (const QString failure = startServer(options); !failure.isEmpty())
        return failure;
    // A desktop without a window manager is complete here; only one with openbox goes on to the
    // compositor.
    if (!options.windowManager)
        return {};
    m_windowManager = start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!waitForWindowManager())
        return QStringLiteral("openbox did not start on ") + QString::fromLatin1(m_name);
    if (options.compositor && !startCompositor())
        return QStringLiteral("xcompmgr (scripts/install-deps) did not start on ") + QString::fromLatin1(m_name);
    return {};
}

// Ready once the number it wrote names a display that answers. On a loaded machine, with
// other servers starting and stopping beside it, a start can take many seconds or end.
QString PrivateDesktop::startServer(const Options& options)
{
    const QString screen = QStringLiteral("%1x%2x24").arg(options.size.width()).arg(options.size.height());
    // -displayfd 1: the server picks a free display and writes its number to our pipe.
    const QStringList arguments{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"),
                                QStringLiteral("0"), screen, QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                QStringLiteral("-noreset")};
    m_server = start(QStringLiteral("Xvfb"), arguments + options.serverArguments);
    const auto failed = [this](const QString& what) {
        return QStringLiteral("Xvfb did not start: ") + what + QStringLiteral(": ")
            + QString::fromLocal8Bit(m_server->readAllStandardError()).trimmed();
    };
    QDeadlineTimer deadline(20000);
    // Waits for a whole line, so that a partly written number is not taken for the display. The
    // 100 ms slices let the loop notice a server that has ended.
    while (!m_server->canReadLine() && !deadline.hasExpired() && m_server->state() != QProcess::NotRunning)
        m_server->waitForReadyRead(100);
    const QByteArray number = m_server->readLine().trimmed();
    if (number.isEmpty())
        return failed(m_server->state() == QProcess::NotRunning ? QStringLiteral("it ended")
                                                                : QStringLiteral("no display number within 20 s"));
    // The number "42" becomes the display name ":42". It is stored in m_name only after a client
    // has connected and our server is still running.
    const QByteArray name = ':' + number;
    if (!X11Client(name).isValid() || m_server->state() == QProcess::NotRunning)
        return failed(QStringLiteral("display %1 does not answer").arg(QString::fromLatin1(name)));
    m_name = name;
    return {};
}

// Stops the clients before the server they are connected to. Clearing the name keeps environment()
// from pointing the next start at a display that is gone.
void PrivateDesktop::tearDown()
{
    m_soundServer.reset();
    stop(m_compositor);
    stop(m_windowManager);
    stop(m_server);
    m_compositor.reset();
    m_windowManager.reset();
    m_server.reset();
    m_name.clear();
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
    // Dropped first, so that environment() does not hand the old server's address to the new one.
    m_soundServer.reset();
    m_soundServer = std::make_unique<SoundServer>(environment());
    return m_soundServer->isUp();
}

QProcessEnvironment PrivateDesktop::environment() const
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!m_name.isEmpty())
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    if (m_soundServer)
        environment.insert(QStringLiteral("PULSE_SERVER"), m_soundServer->address());
    return environment;
}

std::unique_ptr<QProcess> PrivateDesktop::start(const QString& program, const QStringList& arguments) const
{
    auto process = std::make_unique<QProcess>();
    process->setProcessEnvironment(environment());
    // Gone with the test process, even when it crashes.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(program, arguments);
    // The result is not checked here: a program that could not start comes back as a QProcess that
    // is not running, and callers find out from its state or their own waits.
    process->waitForStarted(5000);
    return process;
}

// Gives -1 when the program did not start, crashed or ran out of time, and leaves `output`
// untouched then. On a timeout, destroying the QProcess kills the program.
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
        // Each attempt maps a fresh window, which is the poke, and gives openbox 500 ms to list
        // it.
        const xcb_window_t probe = x.createWindow(QRect(0, 0, 10, 10), 0);
        bool managed = false;
        QDeadlineTimer attempt(500);
        while (!managed && !attempt.hasExpired()) {
            QThread::msleep(20);
            managed = x.clientList().contains(probe);
        }
        x.destroyWindow(probe);
        if (managed) {
            // Waits up to 2 seconds for the probe to leave the client list, so that a test does
            // not find it among its own windows.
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
        // A compositing manager owns this selection for screen 0. Comparing with `running` lets
        // one loop wait for an owner to appear or to vanish.
        if (x.isValid() && (x.selectionOwner("_NET_WM_CM_S0") != XCB_WINDOW_NONE) == running)
            return true;
        // Only a start gives up early when the process has ended; during a stop that is expected.
        if (running && (!m_compositor || m_compositor->state() == QProcess::NotRunning))
            return false;
        QThread::msleep(20);
    }
    return false;
}

} // namespace brackwen::testing

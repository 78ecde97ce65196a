/*
 * Runs an X server of its own for a test, with a window manager on request, and starts programs on
 * it. The constructor starts the server first and learns the display's number from it, because
 * programs started later get that name as their DISPLAY. A failed start is not thrown but left as
 * text in m_failure. The destructor ends both processes.
 */
#include "PrivateDisplay.h"

#include "Tarnwick/Platform/X11/XcbConnection.h"

#include <QDeadlineTimer>
#include <QThread>

#include <sys/prctl.h>

#include <algorithm>
#include <csignal>

namespace tarnwick::testing {

namespace {

// Asks the process to end and kills it only if it is still there after three seconds. A null
// pointer is allowed, as when no window manager was asked for.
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

PrivateDisplay::PrivateDisplay(const Options& options)
{
    const QString screen = QStringLiteral("%1x%2x24").arg(options.size.width()).arg(options.size.height());
    // -displayfd 1: the server picks a free display and writes its number to our pipe.
    m_server = start(QStringLiteral("Xvfb"), QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                                         QStringLiteral("-screen"), QStringLiteral("0"), screen,
                                                         QStringLiteral("-nolisten"), QStringLiteral("tcp"),
                                                         QStringLiteral("-noreset")}
                                                 + options.serverArguments);
    QDeadlineTimer deadline(10000);
    // Waits for a whole line, since half a number would name another display. A server that exits
    // ends the wait before the ten seconds are up.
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
    if (!waitForWindowManager())
        m_failure = QStringLiteral("openbox did not start on ") + QString::fromLatin1(m_name);
}

PrivateDisplay::~PrivateDisplay()
{
    // The window manager goes first, while the display it is connected to still exists.
    stop(m_windowManager);
    stop(m_server);
}

std::unique_ptr<QProcess> PrivateDisplay::start(const QString& program, const QStringList& arguments) const
{
    auto process = std::make_unique<QProcess>();
    // The name is still empty while the server itself is started, so that one inherits the
    // environment unchanged.
    if (!m_name.isEmpty()) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_name));
        process->setProcessEnvironment(environment);
    }
    // Gone with the test process, even when it crashes.
    process->setChildProcessModifier([] { prctl(PR_SET_PDEATHSIG, SIGTERM); });
    process->start(program, arguments);
    process->waitForStarted(5000);
    return process;
}

namespace {

// True if the window manager names the window in its client list. A missing property comes back
// with format 0 and counts as not listed. The value's length is in bytes, four to a window, so 12
// bytes hold three windows.
bool listsClient(const XcbConnection& x, xcb_window_t window)
{
    const auto reply = x.reply(xcb_get_property_reply, xcb_get_property(x.get(), 0, x.root(), x.atom("_NET_CLIENT_LIST"),
                                                                        XCB_ATOM_WINDOW, 0, 4096));
    if (!reply || reply->format != 32)
        return false;
    const auto* windows = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return std::find(windows, windows + count, window) != windows + count;
}

} // namespace

// Ready once it has managed a window of ours. (Just after start-up openbox can leave a
// window unmanaged until some later event wakes it, so it is poked until it answers.)
bool PrivateDisplay::waitForWindowManager() const
{
    XcbConnection x(m_name);
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired()) {
        const xcb_window_t probe = xcb_generate_id(x.get());
        xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, probe, x.root(), 0, 0, 10, 10, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        xcb_map_window(x.get(), probe);
        x.flush();
        // Each probe has half a second to turn up in the list. After that it is destroyed and a
        // new one mapped, which is the poke, until 15 seconds have passed.
        QDeadlineTimer attempt(500);
        bool managed = false;
        while (!managed && !attempt.hasExpired()) {
            QThread::msleep(20);
            managed = listsClient(x, probe);
        }
        xcb_destroy_window(x.get(), probe);
        x.flush();
        if (managed) {
            // The answer is already yes. This only gives the manager up to two seconds to drop the
            // probe, so that a test does not find it among the clients.
            QDeadlineTimer gone(2000);
            while (listsClient(x, probe) && !gone.hasExpired())
                QThread::msleep(20);
            return true;
        }
    }
    return false;
}

int PrivateDisplay::run(const QString& program, const QStringList& arguments, QByteArray* output) const
{
    auto process = start(program, arguments);
    // A program that did not start, crashed or ran longer than 30 seconds gives -1 and leaves
    // output untouched.
    if (!process->waitForFinished(30000) || process->exitStatus() != QProcess::NormalExit)
        return -1;
    if (output)
        *output = process->readAllStandardOutput();
    return process->exitCode();
}

} // namespace tarnwick::testing

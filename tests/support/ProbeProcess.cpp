/*
 * Runs a helper program and collects its standard output as trimmed lines in m_lines, which are
 * kept for the object's lifetime. Reading happens only inside the calls made here, so lines()
 * shows what the last of them gathered. Closing standard input asks the program to end, and the
 * destructor kills it if it does not.
 */
#include "tests/support/ProbeProcess.h"

#include <QDeadlineTimer>

namespace brackwen::testing {

ProbeProcess::ProbeProcess(const PrivateDesktop& desktop, const QString& program, const QStringList& arguments)
    : m_process(desktop.start(program, arguments))
{
}

ProbeProcess::~ProbeProcess()
{
    finish(2000);
    if (m_process->state() != QProcess::NotRunning) {
        m_process->kill();
        m_process->waitForFinished(2000);
    }
}

void ProbeProcess::readAvailable()
{
    while (m_process->canReadLine())
        m_lines.append(m_process->readLine().trimmed());
}

// With prefix "window ", the line "window 42" gives "42". Lines are not consumed, so asking again
// returns the same first match. Output is read before the state is checked, so the last lines of
// an ended program still count.
std::optional<QByteArray> ProbeProcess::waitFor(const QByteArray& prefix, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    for (;;) {
        readAvailable();
        for (const QByteArray& line : std::as_const(m_lines)) {
            if (line.startsWith(prefix))
                return line.mid(prefix.size()).trimmed();
        }
        if (deadline.hasExpired() || m_process->state() == QProcess::NotRunning)
            return std::nullopt;
        m_process->waitForReadyRead(20);
    }
}

bool ProbeProcess::said(const QByteArray& line)
{
    m_process->waitForReadyRead(0);
    readAvailable();
    return m_lines.contains(line);
}

QByteArray ProbeProcess::errors()
{
    // Reading empties the buffer, so a second call returns only newer output.
    return m_process->readAllStandardError();
}

bool ProbeProcess::finish(int milliseconds)
{
    if (m_process->state() == QProcess::NotRunning)
        return true;
    m_process->closeWriteChannel();
    const bool ended = m_process->waitForFinished(milliseconds);
    readAvailable();
    return ended;
}

xcb_window_t windowId(const QByteArray& text)
{
    return xcb_window_t(text.toULongLong());
}

} // namespace brackwen::testing

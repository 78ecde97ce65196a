#pragma once

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tarnwick::testing {

// The test processes share one display and its one clipboard: the tests that use it take
// turns (the same lock as the clipboard's own tests).
class ClipboardTurn {
public:
    ClipboardTurn()
    {
        const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/brackwen-clipboard-tests-"
            + qgetenv("DISPLAY").replace('/', '_') + ".lock";
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        int locked = -1;
        while (m_fd >= 0 && (locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) { }
        if (locked != 0)
            ADD_FAILURE() << "no turn at the clipboard through " << path.constData();
    }
    ~ClipboardTurn()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    ClipboardTurn(const ClipboardTurn&) = delete;
    ClipboardTurn& operator=(const ClipboardTurn&) = delete;

private:
    int m_fd = -1;
};

// The clipboard's text as another program receives it (xclip); the event loop runs meanwhile
// so that this process can answer for the clipboard it owns.
inline QString clipboardText()
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
    loop.exec();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace tarnwick::testing

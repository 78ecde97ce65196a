#pragma once

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace brackwen::testing {

// The test processes run side by side on one display, and it has one clipboard: the tests
// that use it take turns, holding a lock named after the display while this object lives.
class ClipboardTurn {
public:
    ClipboardTurn()
    {
        const QByteArray path = QFile::encodeName(QDir::tempPath()) + "/brackwen-clipboard-tests-"
            + qgetenv("DISPLAY").replace('/', '_') + ".lock";
        m_fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        int locked = -1;
        while (m_fd >= 0 && (locked = ::flock(m_fd, LOCK_EX)) != 0 && errno == EINTR) { }
        // Without the turn the tests would race the other processes for the clipboard.
        if (locked != 0)
            ADD_FAILURE() << "no turn at the clipboard through " << path.constData() << ": " << std::strerror(errno);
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

} // namespace brackwen::testing

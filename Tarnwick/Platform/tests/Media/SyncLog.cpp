/*
 * Records the path behind each descriptor passed to fsync, then hands the call to the kernel. The
 * wrapper appends while paths() and clear() read and empty the same list, so one mutex guards it.
 */
#include "Tarnwick/Platform/tests/Media/SyncLog.h"

#include <QFile>

#include <mutex>

#include <sys/syscall.h>
#include <unistd.h>

namespace tarnwick::testing::SyncLog {

namespace {

std::mutex& lock()
{
    static std::mutex mutex;
    return mutex;
}

QStringList& log()
{
    static QStringList list;
    return list;
}

QString pathOf(int fd)
{
    char target[4096];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    // readlink adds no terminating zero, so the returned length bounds the name; a failure gives
    // an empty path, which is still logged.
    const ssize_t length = ::readlink(link.constData(), target, sizeof target - 1);
    return length > 0 ? QFile::decodeName(QByteArray(target, length)) : QString();
}

} // namespace

void clear()
{
    std::lock_guard guard(lock());
    log().clear();
}

QStringList paths()
{
    std::lock_guard guard(lock());
    return log();
}

} // namespace tarnwick::testing::SyncLog

// Takes the place of the C library's fsync in this executable; the call itself goes on.
extern "C" int fsync(int fd)
{
    const QString path = tarnwick::testing::SyncLog::pathOf(fd);
    {
        std::lock_guard guard(tarnwick::testing::SyncLog::lock());
        tarnwick::testing::SyncLog::log().append(path);
    }
    // Calling fsync by name here would recurse into this wrapper.
    return int(::syscall(SYS_fsync, fd));
}

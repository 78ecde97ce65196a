/*
 * Checks which CaptureError a capture store reports when the system refuses a write, first through
 * the mapping alone and then through saves and exports. The full disk and the missing permission
 * are made for real where the process can do so; otherwise a scripted file layer returns the same
 * errno. The expectations are shared by both ways, and they also require that a failed write
 * leaves no entries behind.
 */
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"
#include "Tarnwick/Platform/tests/Storage/CaptureStoreTestSupport.h"

#include <QCoreApplication>
#include <QProcess>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cerrno>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

using namespace tarnwick;
using namespace tarnwick::testing;

namespace {

QString home()
{
    return qEnvironmentVariable("HOME");
}

QByteArray randomBytes(qsizetype size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    QRandomGenerator generator(7);
    for (char& byte : bytes)
        byte = char(generator.bounded(256));
    return bytes;
}

// A 64 KiB tmpfs at the path, when the machine lets this process mount one.
class SmallDisk {
public:
    explicit SmallDisk(QString path) : m_path(std::move(path))
    {
        // The folder is made even when nothing gets mounted, so the path exists for the injected
        // run too.
        QDir().mkpath(m_path);
        if (::geteuid() == 0) {
            const QStringList arguments = {"-t", "tmpfs", "-o", "size=64k", "tmpfs", m_path};
            // Only exit code 0 counts as mounted. QProcess::execute gives a negative value when
            // the program cannot start or crashes, so a machine without `mount` also ends up on
            // the injected path.
            m_mounted = QProcess::execute(QStringLiteral("mount"), arguments) == 0;
        }
    }
    ~SmallDisk()
    {
        // With -l the mount is detached at once, even if something still has a file open on it.
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_path});
    }
    // A copy would unmount the same path a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool isMounted() const { return m_mounted; }

private:
    QString m_path;
    bool m_mounted = false;
};

// The layer a store uses on the real disk, or, where the real condition cannot be made,
// one that fails the capture's write the way it would.
std::shared_ptr<FileLayer> layerFailingWritesWith(bool real, int code)
{
    if (real)
        return std::make_shared<FileLayer>();
    auto layer = std::make_shared<ScriptedLayer>();
    // Folder creation fails along with the two write calls, so a store that makes its folder first
    // is stopped there and leaves nothing on the disk. Other calls, such as renames, still reach
    // the real file system.
    layer->failure = [code](const QString& call, const QString&) {
        return call == u"writeAtomically" || call == u"writeNew" || call == u"makePath" ? posix(code)
                                                                                        : std::error_code();
    };
    return layer;
}

} // namespace

TEST(CaptureStoreErrorTest, SystemErrorsMapToCaptureErrors)
{
    // Errno values are expected to map the same way in the generic and the system category, as the
    // two ENOSPC rows show. Errors without a case of their own become writeFailed with the
    // system's message as the description.
    const struct {
        std::error_code error;
        CaptureError expected;
    } cases[] = {
        {posix(EACCES), CaptureError::writeNotPermitted()},
        {posix(EPERM), CaptureError::writeNotPermitted()},
        {posix(EROFS), CaptureError::writeNotPermitted()},
        {posix(ENOSPC), CaptureError::diskFull()},
        {posix(EDQUOT), CaptureError::diskFull()},
        {std::error_code(ENOSPC, std::system_category()), CaptureError::diskFull()},
        {posix(ENOENT), CaptureError::writeFailed(QString::fromLocal8Bit(std::strerror(ENOENT)))},
        {posix(EEXIST), CaptureError::writeFailed(QString::fromLocal8Bit(std::strerror(EEXIST)))},
        {posix(EIO), CaptureError::writeFailed(QString::fromLocal8Bit(std::strerror(EIO)))},
        // Another domain's code 13 or 28 is no permission or space problem.
        {std::make_error_code(std::future_errc::broken_promise),
         CaptureError::writeFailed(
             QString::fromStdString(std::make_error_code(std::future_errc::broken_promise).message()))},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LiveCaptureStore::captureError(c.error), c.expected)
            << c.error.category().name() << " " << c.error.value();
}

TEST(CaptureStoreErrorTest, FullDiskGivesDiskFullAndLeavesNothing)
{
    const QString mountPoint = home() + QStringLiteral("/small-disk");
    // Declared before the store so that it is destroyed after it, and the unmount comes last.
    const SmallDisk disk(mountPoint);
    if (!disk.isMounted())
        std::cout << "[   NOTE   ] no tmpfs could be mounted; the full disk is injected\n";
    RecordProperty("fullDisk", disk.isMounted() ? "tmpfs" : "injected");
    const LiveCaptureStore store(mountPoint + QStringLiteral("/History"),
                                 layerFailingWritesWith(disk.isMounted(), ENOSPC));
    // 256 KiB is four times what the 64 KiB disk holds, so the write cannot fit whatever else is
    // stored there.
    const QByteArray picture = randomBytes(256 * 1024);

    EXPECT_EQ(errorOf([&] { store.saveToHistory(picture, makeRecord()); }), CaptureError::diskFull());
    // treeOf lists hidden entries and folders too, so a leftover temporary file or an empty
    // History folder would fail this.
    EXPECT_EQ(treeOf(mountPoint), QStringList()) << text(treeOf(mountPoint));

    // Made only after the check above, which needs the mount point to be empty. In the injected
    // run it stays absent, and treeOf gives an empty list for an absent folder as well.
    if (disk.isMounted())
        QDir().mkpath(mountPoint + QStringLiteral("/Exports"));
    const QUrl exports = QUrl::fromLocalFile(mountPoint + QStringLiteral("/Exports"));
    EXPECT_EQ(
        errorOf([&] { store.exportData(picture, QStringLiteral("Shot"), QString(), QStringLiteral("png"), exports); }),
        CaptureError::diskFull());
    EXPECT_EQ(treeOf(mountPoint + QStringLiteral("/Exports")), QStringList());
}

// Root may write anywhere, so as root the case runs again in a child process as "nobody";
// where that child cannot be started, the missing permission is injected.
TEST(CaptureStoreErrorTest, MissingPermissionGivesWriteNotPermitted)
{
    bool real = ::geteuid() != 0;
    if (!real) {
        // The child runs this same test with a non-zero user id, so it skips this branch and does
        // not start another child. runAsNobody has already checked the child's result, so the
        // parent has nothing left to do.
        if (runAsNobody(QStringLiteral("CaptureStoreErrorTest.MissingPermissionGivesWriteNotPermitted")))
            return;
        std::cout << "[   NOTE   ] the case could not run as an unprivileged user; "
                     "the missing permission is injected\n";
    }
    RecordProperty("missingPermission", real ? "unprivileged" : "injected");

    const QString locked = home() + QStringLiteral("/locked");
    // The folder must exist before its mode is changed. Mode 0555 takes away writing but keeps
    // reading and searching, so treeOf can still list it at the end. For root the mode is no
    // obstacle, and there the injected EACCES does the refusing.
    QDir().mkpath(locked);
    ::chmod(QFile::encodeName(locked).constData(), 0555);
    const LiveCaptureStore store(locked + QStringLiteral("/History"), layerFailingWritesWith(real, EACCES));

    EXPECT_EQ(errorOf([&] { store.saveToHistory("png", makeRecord()); }), CaptureError::writeNotPermitted());
    EXPECT_EQ(errorOf([&] {
                  store.exportData("png", QStringLiteral("Shot"), QString(), QStringLiteral("png"),
                                   QUrl::fromLocalFile(locked));
              }),
              CaptureError::writeNotPermitted());
    EXPECT_EQ(treeOf(locked), QStringList());
}

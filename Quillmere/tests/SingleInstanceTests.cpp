#include "Quillmere/SingleInstance.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstring>
#include <future>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using namespace quillmere;
using namespace std::chrono_literals;

namespace {

// A later start runs in a process of its own; here a thread stands for it, so that this
// thread's event loop can answer.
std::future<SingleInstance::Start> startLater(const QString& path, QList<QUrl> documents)
{
    return std::async(std::launch::async, [path, documents] {
        SingleInstance later(path);
        return later.start(documents, 3s);
    });
}

SingleInstance::Start waitFor(std::future<SingleInstance::Start>& future)
{
    while (future.wait_for(10ms) != std::future_status::ready)
        QCoreApplication::processEvents();
    return future.get();
}

} // namespace

TEST(SingleInstance, ALaterStartHandsItsFilesToTheFirst)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("brackwen.socket"));
    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Start::first);
    QSignalSpy requested(&first, &SingleInstance::requested);

    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")), QUrl(QStringLiteral("https://x.org/?q=1"))};
    auto later = startLater(path, files);
    EXPECT_EQ(waitFor(later), SingleInstance::Start::handedOver);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.takeFirst().at(0).value<QList<QUrl>>(), files);

    auto again = startLater(path, {});
    EXPECT_EQ(waitFor(again), SingleInstance::Start::handedOver);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_TRUE(requested.takeFirst().at(0).value<QList<QUrl>>().isEmpty()) << "started again: no files";
}

TEST(SingleInstance, TheSocketOfACrashedInstanceIsTakenOver)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("brackwen.socket"));
    // Bound and closed without removing the file, as a killed instance leaves it.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    SingleInstance first(path);
    EXPECT_EQ(first.start({}), SingleInstance::Start::first);
    auto later = startLater(path, {});
    EXPECT_EQ(waitFor(later), SingleInstance::Start::handedOver);
}

TEST(SingleInstance, AnInstanceThatDoesNotAnswerIsNotReplaced)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("brackwen.socket"));
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(path));
    // Nobody runs this thread's event loop while the later start waits.
    SingleInstance later(path);
    EXPECT_EQ(later.start({}, 300ms), SingleInstance::Start::noAnswer);
}

TEST(SingleInstance, NoSocketInAFolderThatIsNotOursAlone)
{
    // Without a runtime folder the socket would go to the temporary folder, where another
    // user may have put a link first.
    QTemporaryDir temporary;
    QTemporaryDir elsewhere;
    const std::optional<QByteArray> savedTemp =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(temporary.path()).filePath(QStringLiteral("quillmere-%1").arg(::getuid()))));
    const QString path = SingleInstance::standardServerPath();
    if (savedTemp)
        qputenv("TMPDIR", *savedTemp);
    else
        qunsetenv("TMPDIR");
    EXPECT_TRUE(path.isEmpty()) << path.toStdString();

    SingleInstance alone(path);
    EXPECT_EQ(alone.start({}), SingleInstance::Start::first);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

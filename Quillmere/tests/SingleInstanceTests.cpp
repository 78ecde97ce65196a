#include "Quillmere/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

using namespace quillmere;
using namespace std::chrono_literals;
using brackwen::testing::runUntil;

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
    // Without a runtime folder the socket would once have gone to the temporary folder, where
    // another user may have put a link, or a folder of theirs, first.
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
    ASSERT_FALSE(path.isEmpty()) << "one instance still, in a folder nobody else can make";
    EXPECT_FALSE(path.startsWith(temporary.path() + u'/')) << path.toStdString();

    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Start::first);
    auto later = startLater(SingleInstance::standardServerPath(), {});
    EXPECT_EQ(waitFor(later), SingleInstance::Start::handedOver);
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST(SingleInstance, TheFallbackFolderIsOursAlone)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = QFileInfo(SingleInstance::standardServerPath()).path();
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0) << folder.toStdString();
    EXPECT_EQ(status.st_uid, ::getuid());
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // Nobody else can make it first: the folder it lies in is closed to others' writes (a
    // sticky folder such as /tmp still lets anyone make a new name), and nobody else can
    // move it away: every folder further up is closed too, or sticky.
    const QString parent = QFileInfo(folder).path();
    ASSERT_EQ(::stat(QFile::encodeName(parent).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u) << parent.toStdString();
    for (QString above = QFileInfo(parent).path(); above != u"/"; above = QFileInfo(above).path()) {
        ASSERT_EQ(::stat(QFile::encodeName(above).constData(), &status), 0);
        EXPECT_TRUE((status.st_mode & S_IWOTH) == 0 || (status.st_mode & S_ISVTX) != 0) << above.toStdString();
    }
}

namespace {

// A connection that says nothing, as a stuck or hostile program of the same user holds it.
struct IdleConnections {
    std::vector<std::unique_ptr<QLocalSocket>> sockets;

    IdleConnections(const QString& path, int count)
    {
        for (int i = 0; i < count; ++i) {
            sockets.push_back(std::make_unique<QLocalSocket>());
            sockets.back()->connectToServer(path);
        }
    }
    int closed() const
    {
        return int(std::count_if(sockets.begin(), sockets.end(),
                                 [](const auto& s) { return s->state() == QLocalSocket::UnconnectedState; }));
    }
};

} // namespace

TEST(SingleInstance, IdleConnectionsAreHeldOnlyAFewAtATime)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("brackwen.socket"));
    // Long enough that only the cap can close any of them here.
    SingleInstance first(path, SingleInstance::Limits{.connections = 8, .request = 1h});
    ASSERT_EQ(first.start({}), SingleInstance::Start::first);
    QSignalSpy requested(&first, &SingleInstance::requested);

    IdleConnections idle(path, 40);
    EXPECT_TRUE(runUntil([&] { return idle.closed() >= 32; })) << idle.closed() << " closed";

    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))};
    auto later = startLater(path, files);
    EXPECT_EQ(waitFor(later), SingleInstance::Start::handedOver);
    ASSERT_EQ(requested.size(), 1);
    EXPECT_EQ(requested.takeFirst().at(0).value<QList<QUrl>>(), files);
    EXPECT_LE(idle.sockets.size() - size_t(idle.closed()), 8u) << "never more than the cap held";
}

TEST(SingleInstance, AConnectionThatSaysNothingIsDropped)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("brackwen.socket"));
    SingleInstance first(path, SingleInstance::Limits{.connections = 8, .request = 50ms});
    ASSERT_EQ(first.start({}), SingleInstance::Start::first);

    IdleConnections idle(path, 3);
    EXPECT_TRUE(runUntil([&] { return idle.closed() == 3; })) << idle.closed() << " closed";
}

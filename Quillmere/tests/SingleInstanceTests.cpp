/*
 * Starts SingleInstance objects against each other on one socket path and checks which becomes the
 * first, what is handed over and what is refused. The first instance lives on the test's thread
 * and answers only while that thread's event loop runs, so startLater() puts the other start on a
 * thread of its own and waitFor() or runUntil() keeps the loop turning. Where a well-made start
 * would not do, IdleConnections holds silent sockets and RawClient sends bytes in chosen pieces.
 * Most paths lie in a fresh temporary folder; two tests ask for the standard path instead.
 */
#include "Quillmere/SingleInstance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "tests/support/CapturedLog.h"
#include "tests/support/RunUntil.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <future>
#include <memory>
#include <optional>
#include <linux/sockios.h>
#include <sys/ioctl.h>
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
    // Path and documents are captured by value because the thread may outlast the caller's
    // arguments. The instance is made inside the lambda, so it belongs to the thread that uses it.
    return std::async(std::launch::async, [path, documents] {
        SingleInstance later(path);
        return later.start(documents, 3s);
    });
}

// Calling get() straight away would block the thread that has to answer, and the later start would
// run into its 3 s limit. There is no limit here: the loop ends when that start returns.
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

    // A blank in a file name and a query in a web address: both have to come out of the transfer
    // equal to what went in.
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a b.png")), QUrl(QStringLiteral("https://x.org/?q=1"))};
    auto later = startLater(path, files);
    EXPECT_EQ(waitFor(later), SingleInstance::Start::handedOver);
    ASSERT_EQ(requested.size(), 1);
    // takeFirst() also empties the spy, so the size of 1 checked further down counts the second
    // start alone.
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
    // Zeroed as a whole: the copy below brings no terminator, and the zero bytes left behind the
    // path end it. The path has to be shorter than sun_path.
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
    // bind() alone makes the file. Without listen() nobody can connect to it, which tells a dead
    // socket from a busy one.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    ASSERT_TRUE(QFileInfo::exists(path));

    SingleInstance first(path);
    EXPECT_EQ(first.start({}), SingleInstance::Start::first);
    // Being first is not enough: the instance must also be reachable at the path it took over.
    auto later = startLater(path, {});
    EXPECT_EQ(waitFor(later), SingleInstance::Start::handedOver);
}

TEST(SingleInstance, AnInstanceThatDoesNotAnswerIsNotReplaced)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("brackwen.socket"));
    // The system completes connections to a listening socket by itself, so the later start does
    // connect but gets no reply. It must report that rather than remove a socket that somebody
    // still holds.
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
    // An optional keeps an unset variable apart from one set to an empty value, so that either
    // state can be put back.
    const std::optional<QByteArray> savedTemp =
        qEnvironmentVariableIsSet("TMPDIR") ? std::optional(qgetenv("TMPDIR")) : std::nullopt;
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    qunsetenv("XDG_RUNTIME_DIR");
    // The trap: for user 1000, the name quillmere-1000 in the temporary folder is already a link
    // to another folder.
    ASSERT_TRUE(QFile::link(elsewhere.path(), QDir(temporary.path()).filePath(QStringLiteral("quillmere-%1").arg(::getuid()))));
    const QString path = SingleInstance::standardServerPath();
    if (savedTemp)
        qputenv("TMPDIR", *savedTemp);
    else
        qunsetenv("TMPDIR");
    ASSERT_FALSE(path.isEmpty()) << "one instance still, in a folder nobody else can make";
    // The added slash limits the match to paths inside the folder; without it, a sibling whose
    // name merely begins the same would match too.
    EXPECT_FALSE(path.startsWith(temporary.path() + u'/')) << path.toStdString();

    SingleInstance first(path);
    ASSERT_EQ(first.start({}), SingleInstance::Start::first);
    // Asked for again now that TMPDIR is back: the two starts meet only if both calls give the
    // same path.
    auto later = startLater(SingleInstance::standardServerPath(), {});
    EXPECT_EQ(waitFor(later), SingleInstance::Start::handedOver);
    // Nothing was written through the link.
    EXPECT_TRUE(QDir(elsewhere.path()).isEmpty());
}

TEST(SingleInstance, TheFallbackFolderIsOursAlone)
{
    qunsetenv("XDG_RUNTIME_DIR");
    const QString folder = QFileInfo(SingleInstance::standardServerPath()).path();
    struct stat status { };
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &status), 0) << folder.toStdString();
    EXPECT_EQ(status.st_uid, ::getuid());
    // The mask takes in the set-id and sticky bits as well, so these must be clear too, not just
    // the rights of group and others.
    EXPECT_EQ(status.st_mode & 07777, 0700u);
    // Nobody else can make it first: the folder it lies in is closed to others' writes (a
    // sticky folder such as /tmp still lets anyone make a new name), and nobody else can
    // move it away: every folder further up is closed too, or sticky.
    const QString parent = QFileInfo(folder).path();
    ASSERT_EQ(::stat(QFile::encodeName(parent).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & (S_IWGRP | S_IWOTH), 0u) << parent.toStdString();
    // Starts above the parent, which has passed the stricter check. For /a/b/c/d the parent /a/b/c
    // is checked above, then /a/b and /a here; the root ends the loop and is not looked at.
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
        // A socket that never got connected counts as closed too. The states change as the event
        // loop delivers the news, so callers poll this through runUntil().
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
    // 40 connections less the cap of 8 leaves 32 that have to go.
    EXPECT_TRUE(runUntil([&] { return idle.closed() >= 32; })) << idle.closed() << " closed";

    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a.png"))};
    // The idle connections left over must not shut out a real start: it still gets its answer.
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
    // Three connections stay below the cap of 8, so here only the 50 ms limit can close them.
    SingleInstance first(path, SingleInstance::Limits{.connections = 8, .request = 50ms});
    ASSERT_EQ(first.start({}), SingleInstance::Start::first);

    IdleConnections idle(path, 3);
    EXPECT_TRUE(runUntil([&] { return idle.closed() == 3; })) << idle.closed() << " closed";
}

namespace {

// A later start's side written by hand, to frame a request as no well-made start would.
class RawClient {
public:
    // Non-blocking, because the instance at the other end is served by this same thread: a call
    // that blocked here would keep it from ever reading.
    explicit RawClient(const QString& path) : m_fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0))
    {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray encoded = QFile::encodeName(path);
        std::memcpy(address.sun_path, encoded.constData(), size_t(encoded.size()));
        m_connected = ::connect(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() { ::close(m_fd); }
    // The destructor closes the descriptor, so a copy would close it a second time.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool isConnected() const { return m_connected; }

    // All of it, while this thread's loop lets the instance read; false when the instance
    // closed the connection first.
    bool send(const QByteArray& bytes)
    {
        qsizetype sent = 0;
        bool closed = false;
        runUntil([&] {
            // Without MSG_NOSIGNAL, writing to a connection the instance has closed would raise
            // SIGPIPE and end the test program.
            const ssize_t count =
                ::send(m_fd, bytes.constData() + sent, size_t(bytes.size() - sent), MSG_DONTWAIT | MSG_NOSIGNAL);
            if (count > 0)
                sent += count;
            // EAGAIN only says that the buffer is full: the next round tries again, after the loop
            // has let the instance read.
            closed = count < 0 && errno != EAGAIN && errno != EINTR;
            return sent == bytes.size() || closed;
        });
        return sent == bytes.size();
    }
    // Everything sent so far has been read by the instance.
    bool isConsumed() const
    {
        int unread = -1;
        return ::ioctl(m_fd, SIOCOUTQ, &unread) == 0 && unread == 0;
    }
    // Ends the sending side only, so the answer can still be received.
    void endStream() { ::shutdown(m_fd, SHUT_WR); }
    // What the instance answered before it closed the connection; nothing when it did not
    // close it in time.
    std::optional<QByteArray> answerUntilClosed()
    {
        QByteArray answer;
        bool closed = false;
        runUntil([&] {
            char buffer[64];
            // Drains what has arrived, 64 bytes at a time. A count of 0 is the orderly end; an
            // error such as a reset also means closed, while EAGAIN hands control back to the
            // event loop until more comes.
            for (;;) {
                const ssize_t count = ::recv(m_fd, buffer, sizeof buffer, MSG_DONTWAIT);
                if (count > 0) {
                    answer.append(buffer, count);
                    continue;
                }
                closed = count == 0 || (errno != EAGAIN && errno != EINTR);
                return closed;
            }
        });
        // An empty array therefore means closed without an answer, and nullopt means still open
        // when the wait ran out.
        return closed ? std::optional(answer) : std::nullopt;
    }

private:
    int m_fd;
    bool m_connected = false;
};

QByteArray requestLine(const QList<QUrl>& files)
{
    QByteArrayList quoted;
    for (const QUrl& file : files)
        quoted.append('"' + file.toEncoded() + '"');
    return R"({"open":[)" + quoted.join(',') + "]}\n";
}

QList<QUrl> manyFiles(int count)
{
    QList<QUrl> files;
    for (int i = 0; i < count; ++i)
        files.append(QUrl::fromLocalFile(QStringLiteral("/tmp/a folder with a long name/capture %1.png").arg(i)));
    return files;
}

std::vector<QByteArray> bytesOf(const QByteArray& line)
{
    std::vector<QByteArray> bytes;
    for (char byte : line)
        bytes.emplace_back(1, byte);
    return bytes;
}

} // namespace

TEST(SingleInstance, RequestsAreReadWholeHoweverTheyArrive)
{
    const QList<QUrl> files{QUrl::fromLocalFile(QStringLiteral("/tmp/a.png")),
                            QUrl::fromLocalFile(QStringLiteral("/tmp/b c.png"))};
    const QByteArray line = requestLine(files);
    const QList<QUrl> many = manyFiles(14500);
    const QByteArray longLine = requestLine(many);
    // Each file takes about 70 bytes with its quotes and comma, so 14500 of them make roughly
    // 1,003,900 bytes: above 921,600, to need more than one read, yet below the 1,048,576 at which
    // a request is refused.
    ASSERT_GT(longLine.size(), 900 * 1024);
    ASSERT_LT(longLine.size(), 1 << 20);
    const QString unreadable = QStringLiteral("A later start sent a request that cannot be read");

    struct Framing {
        const char* name;
        // Each sent once the instance has read the ones before.
        std::vector<QByteArray> parts;
        bool endsStream;
        // Taken: answered and requested; else closed without either.
        std::optional<QList<QUrl>> taken;
        bool logsUnreadable = false;
    };
    // In the second case the first 12 bytes are {"open":["fi, so the cut falls inside the first
    // address, and the newline comes as a part of its own. In the case over a mebibyte the padding
    // is blanks, which JSON allows before a value, so only the length can be the reason for
    // refusing it.
    const std::vector<Framing> framings{
        {"in one write", {line}, false, files},
        {"split inside a name and before the newline", {line.first(12), line.sliced(12).chopped(1), "\n"}, false, files},
        {"byte by byte", bytesOf(line), false, files},
        {"and the stream ended at once", {line}, true, files},
        {"longer than one read", {longLine}, false, many},
        {"ended before its newline", {line.chopped(1)}, true, std::nullopt},
        {"over a mebibyte before its newline", {QByteArray(1 << 20, ' ') + line}, false, std::nullopt},
        {"not a request", {R"({"open":"/tmp/a.png"})" "\n"}, false, std::nullopt, true},
    };
    for (const Framing& framing : framings) {
        SCOPED_TRACE(framing.name);
        QTemporaryDir folder;
        const QString path = QDir(folder.path()).filePath(QStringLiteral("brackwen.socket"));
        // Long enough that only the framing decides.
        SingleInstance first(path, SingleInstance::Limits{.connections = 8, .request = 1h});
        ASSERT_EQ(first.start({}), SingleInstance::Start::first);
        QSignalSpy requested(&first, &SingleInstance::requested);
        CapturedLog log;

        RawClient client(path);
        ASSERT_TRUE(client.isConnected());
        for (const QByteArray& part : framing.parts) {
            // A failed send is no failure yet: the instance may close on an overlong request
            // before all of it is out, and the answer below decides. The last part is not waited
            // for, since the instance may already have replied and closed. It is recognised by
            // address because single bytes repeat.
            if (!client.send(part) || &part == &framing.parts.back())
                break;
            // Makes the split real: without the wait, two parts could reach the instance in one
            // read.
            ASSERT_TRUE(runUntil([&] { return client.isConsumed(); }));
        }
        if (framing.endsStream)
            client.endStream();

        const std::optional<QByteArray> answer = client.answerUntilClosed();
        ASSERT_TRUE(answer) << "the connection is closed either way";
        if (framing.taken) {
            EXPECT_EQ(*answer, "ok\n");
            ASSERT_EQ(requested.size(), 1);
            EXPECT_EQ(requested.takeFirst().at(0).value<QList<QUrl>>(), *framing.taken);
        } else {
            // Refused means closed without a word, which is how the sender can tell it from "ok".
            EXPECT_EQ(*answer, "");
            EXPECT_EQ(requested.size(), 0);
        }
        const QStringList lines = log.lines();
        EXPECT_EQ(lines.filter(unreadable).size(), framing.logsUnreadable ? 1 : 0) << lines.join(u'\n').toStdString();
    }
}

TEST(SingleInstance, OnlyTheUserCanConnect)
{
    QTemporaryDir folder;
    const QString path = QDir(folder.path()).filePath(QStringLiteral("brackwen.socket"));
    // With no umask narrowing what the socket file is made with.
    const mode_t umask = ::umask(0);
    SingleInstance first(path);
    // The result is checked only after the umask is back, so a failed assertion cannot leave the
    // whole test program with a umask of 0.
    const SingleInstance::Start started = first.start({});
    ::umask(umask);
    ASSERT_EQ(started, SingleInstance::Start::first);

    struct stat status { };
    // lstat() looks at the entry itself, so a link in the socket's place would not pass for one.
    ASSERT_EQ(::lstat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_TRUE(S_ISSOCK(status.st_mode));
    EXPECT_EQ(status.st_uid, ::getuid());
    EXPECT_EQ(status.st_mode & 0777, 0600u);
}

TEST(SingleInstance, APathTooLongForASocketRunsBesideAndSaysWhy)
{
    QTemporaryDir folder;
    // The file name alone is as long as sun_path, so with the folder in front the path cannot fit.
    const QString path = QDir(folder.path()).filePath(QString(sizeof(sockaddr_un::sun_path), u's'));
    CapturedLog log;
    SingleInstance first(path);
    // With no way to reach another instance the program still starts, as a first one.
    EXPECT_EQ(first.start({}, 300ms), SingleInstance::Start::first);
    const QStringList lines = log.lines();
    EXPECT_EQ(lines.filter(QStringLiteral("Cannot listen for later starts: ")).size(), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(QDir(folder.path()).isEmpty()) << "no socket at a shortened path";
}

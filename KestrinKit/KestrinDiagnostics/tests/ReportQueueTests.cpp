/*
 * Tests the folder of envelope files that holds reports until they are sent. push() adds a file,
 * oldest() reads the first one without taking it away, and remove() deletes it once it is dealt
 * with. Further tests put foreign entries into the folder that sort ahead of a real report, and
 * check that oldest() clears them away and still returns the real one.
 */
#include "KestrinKit/KestrinDiagnostics/ReportQueue.h"

#include "FifoInPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrin;

TEST(ReportQueueTests, KeepsTheNewestUpToItsCapacityOldestFirst)
{
    QTemporaryDir dir;
    ReportQueue queue(dir.filePath(QStringLiteral("queue")), 100);
    // Pushing 103 items into room for 100 drops 1 to 3. The loop below then takes out 4, 5 and 6,
    // which leaves 97.
    for (int i = 1; i <= 103; ++i)
        ASSERT_TRUE(queue.push(QByteArray::number(i)));
    EXPECT_EQ(queue.count(), 100);
    for (int expected = 4; expected <= 6; ++expected) {
        const auto item = queue.oldest();
        ASSERT_TRUE(item);
        EXPECT_EQ(item->envelope, QByteArray::number(expected));
        queue.remove(*item);
    }
    EXPECT_EQ(queue.count(), 97);
}

TEST(ReportQueueTests, SurvivesItsOwnerAndIsEmptyWhenNothingWasWritten)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("queue"));
    // Each line makes a new queue object, so the content and its order can come only from the
    // folder, which doesn't exist yet at this first call.
    EXPECT_FALSE(ReportQueue(folder, 100).oldest());
    ReportQueue(folder, 100).push("first");
    ReportQueue(folder, 100).push("second");
    const auto item = ReportQueue(folder, 100).oldest();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->envelope, QByteArray("first"));
}

TEST(ReportQueueTests, AnOversizedFileIsDroppedUnread)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("queue"));
    ReportQueue queue(folder, 100);
    ASSERT_TRUE(queue.push("real"));
    // Named to sort first; sparse, so it costs no disk.
    QFile huge(QDir(folder).filePath(QStringLiteral("0-huge.envelope")));
    ASSERT_TRUE(huge.open(QIODevice::WriteOnly));
    ASSERT_TRUE(huge.resize(ReportQueue::maxEnvelopeBytes + 1));
    huge.close();

    const auto item = queue.oldest();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->envelope, QByteArray("real"));
    // Skipping the file isn't enough: it must be gone, or every later look would meet it again.
    EXPECT_FALSE(QFile::exists(huge.fileName()));
}

TEST(ReportQueueTests, ALinkToAFifoOrADeviceIsDroppedUnread)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("queue"));
    ReportQueue queue(folder, 100);
    ASSERT_TRUE(queue.push("real"));
    kestrin::testing::FifoInPlace fifo(dir.filePath(QStringLiteral("fifo")));
    ASSERT_TRUE(fifo.made());
    // Named to sort first.
    const QString toFifo = QDir(folder).filePath(QStringLiteral("0-fifo.envelope"));
    const QString toDevice = QDir(folder).filePath(QStringLiteral("0-null.envelope"));
    ASSERT_TRUE(QFile::link(fifo.path(), toFifo));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), toDevice));

    std::optional<ReportQueue::Item> item;
    // Opening a FIFO for plain reading blocks until a writer comes, so oldest() has to recognise
    // what the link leads to without such an open.
    EXPECT_TRUE(fifo.getsPast([&] { item = queue.oldest(); }));
    ASSERT_TRUE(item);
    EXPECT_EQ(item->envelope, QByteArray("real"));
    // exists() follows a link to its target while isSymLink() looks at the entry itself; both must
    // be false for the link to be really gone.
    EXPECT_FALSE(QFileInfo::exists(toFifo) || QFileInfo(toFifo).isSymLink());
    EXPECT_FALSE(QFileInfo::exists(toDevice) || QFileInfo(toDevice).isSymLink());
    EXPECT_TRUE(QFileInfo::exists(fifo.path())) << "only the queue's own entries go";
}

TEST(ReportQueueTests, EnvelopesArePrivateToTheUser)
{
    QTemporaryDir dir;
    // Two levels deep, so the queue has to create the parent folder as well.
    const QString folder = dir.filePath(QStringLiteral("reports/queue"));
    ReportQueue queue(folder, 100);
    ASSERT_TRUE(queue.push("with the log's tail"));
    const auto item = queue.oldest();
    ASSERT_TRUE(item);
    // The User flags stand for the current user, who owns the file here, so they are masked out
    // together with the owner's.
    const auto owner = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    EXPECT_EQ(QFile::permissions(item->path) & ~(owner | QFileDevice::ReadUser | QFileDevice::WriteUser), 0);
    EXPECT_EQ(QFile::permissions(folder) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeGroup
                                            | QFileDevice::ExeOther), 0);
}

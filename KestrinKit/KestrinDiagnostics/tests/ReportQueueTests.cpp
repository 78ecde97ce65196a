#include "KestrinKit/KestrinDiagnostics/ReportQueue.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace kestrin;

TEST(ReportQueueTests, KeepsTheNewestUpToItsCapacityOldestFirst)
{
    QTemporaryDir dir;
    ReportQueue queue(dir.filePath(QStringLiteral("queue")), 100);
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
    EXPECT_FALSE(ReportQueue(folder, 100).oldest());
    ReportQueue(folder, 100).push("first");
    ReportQueue(folder, 100).push("second");
    const auto item = ReportQueue(folder, 100).oldest();
    ASSERT_TRUE(item);
    EXPECT_EQ(item->envelope, QByteArray("first"));
}

/*
 * Tests the relaunch in two ways: end to end, with a child program that logs its starts and its
 * quit to a journal file, and by running the waiter script alone against a sleep process. In the
 * second way a mark file made by touch tells whether the script started its program.
 */
#include "KestrinKit/KestrinSystem/AppRelaunch.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

using namespace kestrin;

namespace {

QStringList journalLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// Polls every 20 ms until the file holds enough lines or the time is up, then returns what is
// there; the caller checks the count. A missing file reads as no lines.
QStringList waitForLines(const QString& path, int count, int limitMs)
{
    QElapsedTimer timer;
    timer.start();
    QStringList lines = journalLines(path);
    while (lines.size() < count && timer.elapsed() < limitMs) {
        QThread::msleep(20);
        lines = journalLines(path);
    }
    return lines;
}

// Runs the waiter script as relaunch() does, with a program that leaves a mark.
class Waiter {
public:
    Waiter(qint64 pid, int polls, const QString& mark)
    {
        // With sh -c, the first argument after the script is $0, here the program to start; the
        // pid, the number of polls and the mark follow as $1, $2 and $3.
        m_process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QString::fromLatin1(AppRelaunch::waiterScript),
                                                     QStringLiteral("/usr/bin/touch"), QString::number(pid),
                                                     QString::number(polls), mark});
    }
    bool finish(int limitMs) { return m_process.waitForFinished(limitMs); }
    int exitCode() const { return m_process.exitCode(); }

private:
    QProcess m_process;
};

} // namespace

TEST(AppRelaunch, NewInstanceStartsWithTheSameArgumentsAfterTheOldOneHasEnded)
{
    QTemporaryDir folder;
    const QString journal = folder.filePath(QStringLiteral("journal"));
    // The space, the $ and the quote would come back changed if a shell split or expanded them on
    // the way.
    const QStringList arguments{journal, QStringLiteral("two words"), QStringLiteral("$HOME"), QStringLiteral("quo\"te")};
    QProcess first;
    first.start(QStringLiteral(KESTRIN_RELAUNCH_CHILD_PATH), arguments);
    ASSERT_TRUE(first.waitForFinished(10000)) << "the first instance did not quit";
    EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first.exitCode(), 0);

    // The new instance is not this test's child, so its start can be seen through the journal
    // alone.
    const QStringList lines = waitForLines(journal, 3, 10000);
    ASSERT_EQ(lines.size(), 3) << lines.join(QLatin1Char('\n')).toStdString();
    const QString joined = arguments.join(QLatin1Char('|'));
    // The second field of "start 123 ..." is the pid, 123.
    const QString oldPid = lines[0].section(QLatin1Char(' '), 1, 1);
    const QString newPid = lines[2].section(QLatin1Char(' '), 1, 1);
    EXPECT_EQ(lines[0], QStringLiteral("start ") + oldPid + QLatin1Char(' ') + joined);
    EXPECT_EQ(lines[1], QStringLiteral("quit ") + oldPid) << "the new instance started before the old one quit";
    EXPECT_EQ(lines[2], QStringLiteral("start ") + newPid + QLatin1Char(' ') + joined);
    EXPECT_NE(newPid, oldPid);
}

TEST(AppRelaunch, WaiterStartsTheProgramOnlyOnceTheProcessHasEnded)
{
    QTemporaryDir folder;
    const QString mark = folder.filePath(QStringLiteral("started"));
    // The old process ends only when the test ends it, however slowly the machine runs.
    QProcess old;
    old.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(old.waitForStarted());
    Waiter waiter(old.processId(), AppRelaunch::waiterPolls, mark);
    QThread::msleep(250);
    EXPECT_FALSE(QFileInfo::exists(mark)) << "started while the old process still ran";
    old.terminate();
    ASSERT_TRUE(old.waitForFinished(5000));
    ASSERT_TRUE(waiter.finish(5000));
    EXPECT_EQ(waiter.exitCode(), 0);
    EXPECT_TRUE(QFileInfo::exists(mark));
}

TEST(AppRelaunch, WaiterGivesUpWhenTheProcessOutlivesItsPolls)
{
    QTemporaryDir folder;
    const QString mark = folder.filePath(QStringLiteral("started"));
    QProcess stuck;
    stuck.start(QStringLiteral("/bin/sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(stuck.waitForStarted());
    QElapsedTimer timer;
    timer.start();
    Waiter waiter(stuck.processId(), 5, mark);
    ASSERT_TRUE(waiter.finish(5000)) << "the waiter did not stop after its polls";
    // The five polls must take time, which tells giving up from failing at once.
    EXPECT_GE(timer.elapsed(), 400);
    EXPECT_NE(waiter.exitCode(), 0);
    EXPECT_FALSE(QFileInfo::exists(mark));
    // The sleep is still running; ended here so that it does not outlive the test.
    stuck.kill();
    stuck.waitForFinished();
}

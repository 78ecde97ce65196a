/*
 * Tests LogWriter, which takes lines on the caller's thread and has a worker append them to a
 * file. The path, the clock and the system log are handed in as functions, so a test can choose
 * the file, move time by hand and see what is passed on. Since writing happens later on another
 * thread, the tests call flush or stopWriting, or let the writer go out of scope, before they read
 * the file. They cover the line format, rotation by size and age, order across threads, and files
 * that can't be written or are moved away.
 */
#include "KestrinKit/KestrinDiagnostics/LogWriter.h"

#include "FifoInPlace.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

using namespace kestrin;

namespace {

const QDateTime kStart = QDateTime::fromString(QStringLiteral("2025-03-14T09:26:53.589Z"), Qt::ISODateWithMs);

// A clock the test moves by hand; read from the caller's and the worker's thread.
struct FakeClock {
    std::atomic<qint64> msecs = kStart.toMSecsSinceEpoch();
    LogWriter::Clock function()
    {
        // The function keeps a pointer to this clock, so the clock must outlive the writer. In the
        // fixture it does: m_clock is a member, and the writers are local to the test bodies.
        return [this] { return QDateTime::fromMSecsSinceEpoch(msecs.load(), Qt::UTC); };
    }
    void advance(qint64 seconds) { msecs += seconds * 1000; }
};

// A file that can't be opened reads as empty, so tests that need to know whether a file is there
// ask QFile::exists instead.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A file of exactly `size` bytes whose first line says it was started at `started`.
QByteArray logOfSize(const QDateTime& started, qint64 size)
{
    QByteArray bytes = LogWriter::formatLine(started, LogLevel::info, QStringLiteral("first")).toUtf8();
    // The first line is 38 bytes, so a size of 100 gets 61 filler bytes and a final line feed: 38
    // + 61 + 1 = 100. The size must be at least one more than the first line, or the filler length
    // turns negative.
    bytes.append(QByteArray(size - bytes.size() - 1, 'x'));
    bytes.append('\n');
    return bytes;
}

// GoogleTest builds a new fixture for each test, so each starts with an empty folder and the clock
// at kStart. Writers are locals of the test body and end before m_dir removes the folder.
class LogWriterTest : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath(QStringLiteral("brackwen.log")); }
    QString oldPath() const { return m_dir.filePath(QStringLiteral("brackwen.old.log")); }
    LogWriter::FilePath filePath() const
    {
        // Captures a copy of the path, so the function doesn't refer back to the fixture.
        return [file = path()] { return file; };
    }

    QTemporaryDir m_dir;
    FakeClock m_clock;
};

} // namespace

TEST(LogLineTest, FormatsTimestampLevelAndMessage)
{
    struct Case {
        QDateTime moment;
        LogLevel level;
        QString message;
        QString expected;
    };
    // The zone row is two hours (7200 s) ahead of UTC, so 11:26:53.589 there has to come out as
    // 09:26:53.589Z. The row after it shows that milliseconds are written as three digits even
    // when they are zero.
    const Case cases[] = {
        {kStart, LogLevel::info, QStringLiteral("Hello"), QStringLiteral("2025-03-14T09:26:53.589Z [INFO] Hello\n")},
        {kStart, LogLevel::warn, QStringLiteral("w"), QStringLiteral("2025-03-14T09:26:53.589Z [WARN] w\n")},
        {kStart, LogLevel::error, QStringLiteral("e"), QStringLiteral("2025-03-14T09:26:53.589Z [ERROR] e\n")},
        // Any zone is written in UTC.
        {QDateTime(QDate(2025, 3, 14), QTime(11, 26, 53, 589), QTimeZone(7200)), LogLevel::info,
         QStringLiteral("x"), QStringLiteral("2025-03-14T09:26:53.589Z [INFO] x\n")},
        {QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 0), Qt::UTC), LogLevel::info, QStringLiteral("x"),
         QStringLiteral("2025-01-02T03:04:05.000Z [INFO] x\n")},
        // Line feeds inside a message are not escaped.
        {kStart, LogLevel::info, QStringLiteral("a\nb"), QStringLiteral("2025-03-14T09:26:53.589Z [INFO] a\nb\n")},
        {kStart, LogLevel::info, QStringLiteral("Разрешение «screenRecording»"),
         QStringLiteral("2025-03-14T09:26:53.589Z [INFO] Разрешение «screenRecording»\n")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LogWriter::formatLine(c.moment, c.level, c.message), c.expected) << qPrintable(c.expected);
}

TEST_F(LogWriterTest, AppendsLinesInOrderAsUtf8)
{
    LogWriter writer(filePath(), m_clock.function());
    writer.write(LogLevel::info, QStringLiteral("один"));
    writer.write(LogLevel::warn, QStringLiteral("two"));
    writer.write(LogLevel::error, QStringLiteral("three"));
    writer.flush();
    EXPECT_EQ(readAll(path()),
              QStringLiteral("2025-03-14T09:26:53.589Z [INFO] один\n"
                             "2025-03-14T09:26:53.589Z [WARN] two\n"
                             "2025-03-14T09:26:53.589Z [ERROR] three\n")
                  .toUtf8());
}

TEST_F(LogWriterTest, CreatesMissingFoldersOfTheFile)
{
    const QString nested = m_dir.filePath(QStringLiteral("state/Brackwen/brackwen.log"));
    LogWriter writer([nested] { return nested; }, m_clock.function());
    writer.write(LogLevel::info, QStringLiteral("first"));
    writer.flush();
    EXPECT_TRUE(readAll(nested).endsWith("[INFO] first\n"));
}

TEST_F(LogWriterTest, WritesOnAThreadNamedAfterTheLog)
{
    LogWriter writer(filePath(), m_clock.function());
    // Flushing waits for the worker even though nothing was logged, so the thread is running
    // before the list of threads is read.
    writer.flush();
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    // Linux gives each thread a folder here, with its name and a line feed in comm. The kernel
    // keeps at most 15 characters of a name; "kestrinkit.log" has 14 and is not cut.
    for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
        names.append(QString::fromUtf8(readAll(tasks.filePath(task + QStringLiteral("/comm")))).trimmed());
    EXPECT_TRUE(names.contains(QStringLiteral("kestrinkit.log"))) << qPrintable(names.join(QLatin1Char(',')));
}

TEST_F(LogWriterTest, RotatesBySize)
{
    struct Case {
        qint64 size;
        bool rotates;
    };
    // The limit is 2,000,000 bytes, and a file of exactly that size still takes the line. What
    // counts is the size before appending: at 1,999,999 the new line carries the file past the
    // limit, and it is still not rotated.
    const Case cases[] = {{1'999'999, false}, {2'000'000, false}, {2'000'001, true}, {3'000'000, true}};
    for (const Case& c : cases) {
        QFile::remove(oldPath());
        // Stamped with the current time of the fake clock, so age can't be the cause of a rotation
        // here.
        const QByteArray existing = logOfSize(QDateTime::fromMSecsSinceEpoch(m_clock.msecs, Qt::UTC), c.size);
        writeFile(path(), existing);
        {
            // The inner block ends the writer, which writes its pending line, before the files are
            // compared. It also makes each case begin with a writer that has not seen the file
            // before.
            LogWriter writer(filePath(), m_clock.function());
            writer.write(LogLevel::info, QStringLiteral("next"));
        }
        const QByteArray line = "2025-03-14T09:26:53.589Z [INFO] next\n";
        if (c.rotates) {
            EXPECT_EQ(readAll(path()), line) << c.size;
            EXPECT_EQ(readAll(oldPath()), existing) << c.size;
        } else {
            EXPECT_EQ(readAll(path()), existing + line) << c.size;
            EXPECT_FALSE(QFile::exists(oldPath())) << c.size;
        }
    }
}

TEST_F(LogWriterTest, RotatesByAgeOfTheFirstLine)
{
    struct Case {
        qint64 ageMsecs;
        bool rotates;
    };
    // Seven days are 7 * 86,400,000 = 604,800,000 ms. A file of exactly that age is kept, and one
    // millisecond more rotates it.
    const Case cases[] = {
        {0, false},
        {604'800'000, false},
        {604'800'001, true},
        {604'801'000, true},
        {30LL * 86'400'000, true},
    };
    for (const Case& c : cases) {
        QFile::remove(oldPath());
        // The age is told by the timestamp in the first line alone. The file on disk has just been
        // created, so its own dates could not make it look old.
        const QDateTime started = QDateTime::fromMSecsSinceEpoch(m_clock.msecs - c.ageMsecs, Qt::UTC);
        const QByteArray existing = logOfSize(started, 100);
        writeFile(path(), existing);
        {
            LogWriter writer(filePath(), m_clock.function());
            writer.write(LogLevel::info, QStringLiteral("next"));
        }
        EXPECT_EQ(QFile::exists(oldPath()), c.rotates) << c.ageMsecs;
        EXPECT_EQ(readAll(path()).startsWith(existing), !c.rotates) << c.ageMsecs;
    }
}

TEST_F(LogWriterTest, ANewFileStartsTheNextSevenDays)
{
    LogWriter writer(filePath(), m_clock.function());
    writer.write(LogLevel::info, QStringLiteral("day 0"));
    // advance takes seconds, so this is exactly seven days and the first file is still in use.
    m_clock.advance(604'800);
    writer.write(LogLevel::info, QStringLiteral("day 7"));
    writer.flush();
    EXPECT_FALSE(QFile::exists(oldPath()));

    // The flush above made sure the worker was done with "day 7" before the clock moves. One
    // second past the limit, the next line must start a new file and leave both earlier lines in
    // the old one.
    m_clock.advance(1);
    writer.write(LogLevel::info, QStringLiteral("day 7 and a second"));
    writer.flush();
    EXPECT_TRUE(readAll(oldPath()).endsWith("[INFO] day 7\n"));
    EXPECT_TRUE(readAll(path()).endsWith("[INFO] day 7 and a second\n"));
    EXPECT_EQ(readAll(path()).count('\n'), 1);

    // The fresh file counts its own seven days.
    m_clock.advance(604'800);
    writer.write(LogLevel::info, QStringLiteral("still young"));
    writer.flush();
    EXPECT_EQ(readAll(path()).count('\n'), 2);
}

TEST_F(LogWriterTest, RotationReplacesAnOlderOldLogAndKeepsTwoFiles)
{
    // Rotation must replace this file, not fail on the taken name or pick a third name, hence the
    // count of two files at the end.
    writeFile(oldPath(), "the oldest lines\n");
    const QByteArray existing = logOfSize(QDateTime::fromMSecsSinceEpoch(m_clock.msecs, Qt::UTC), 2'000'001);
    writeFile(path(), existing);
    {
        LogWriter writer(filePath(), m_clock.function());
        writer.write(LogLevel::info, QStringLiteral("next"));
    }
    EXPECT_EQ(readAll(oldPath()), existing);
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::Files).size(), 2);
}

TEST_F(LogWriterTest, LinesFromManyThreadsAreNeitherLostNorInterleaved)
{
    constexpr int threads = 8;
    constexpr int perThread = 1500;
    // The padding has no spaces, so a whole line splits into exactly five parts. A line is at most
    // 82 bytes, which makes 12,000 lines no more than 984,000 bytes, well below the size at which
    // the log rotates.
    const QString padding(40, QLatin1Char('.'));
    {
        LogWriter writer(filePath(), m_clock.function());
        std::vector<std::thread> callers;
        for (int t = 0; t < threads; ++t) {
            // The thread number is captured by value, because the loop variable changes while the
            // threads run.
            callers.emplace_back([&, t] {
                for (int n = 0; n < perThread; ++n)
                    writer.write(LogLevel::info, QStringLiteral("t%1 n%2 %3").arg(t).arg(n).arg(padding));
            });
        }
        // All callers are joined before the flush, so the flush covers their last lines too.
        for (std::thread& caller : callers)
            caller.join();
        writer.flush();
    }
    const QList<QByteArray> lines = readAll(path()).split('\n');
    ASSERT_EQ(lines.size(), threads * perThread + 1);
    EXPECT_TRUE(lines.last().isEmpty());
    // Holds the number expected next from each thread. With the total already checked, a run
    // without gaps for each thread means that no line is missing or doubled.
    std::vector<int> next(threads, 0);
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const QString line = QString::fromUtf8(lines[i]);
        const QStringList parts = line.split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 5) << qPrintable(line);
        ASSERT_EQ(parts[1], QStringLiteral("[INFO]")) << qPrintable(line);
        ASSERT_EQ(parts[4], padding) << qPrintable(line);
        const int t = parts[2].mid(1).toInt();
        // Checked before the number is used as an index, since a garbled line could give any
        // value.
        ASSERT_TRUE(t >= 0 && t < threads) << qPrintable(line);
        // Each thread's lines arrive in the order it wrote them.
        ASSERT_EQ(parts[3], QStringLiteral("n%1").arg(next[t])) << qPrintable(line);
        ++next[t];
    }
}

TEST_F(LogWriterTest, AnUnwritableFolderNeverFailsTheCaller)
{
    // A regular file where the folder should be: neither the folder nor the file can be made.
    writeFile(m_dir.filePath(QStringLiteral("blocked")), "not a folder");
    const QString impossible = m_dir.filePath(QStringLiteral("blocked/Brackwen/brackwen.log"));
    // The list and its mutex are declared before the writer, so they still exist while the writer
    // is being destroyed.
    std::vector<QString> systemLog;
    std::mutex systemLogMutex;
    LogWriter writer([impossible] { return impossible; }, m_clock.function(), [&](LogLevel, const QString& message) {
        std::lock_guard lock(systemLogMutex);
        systemLog.push_back(message);
    });
    writer.write(LogLevel::error, QStringLiteral("still logged"));
    writer.flush();
    // The failed first line must not shut the writer down: a second one is taken as usual, and
    // both still reach the system log.
    writer.write(LogLevel::info, QStringLiteral("and again"));
    writer.stopWriting();
    EXPECT_FALSE(QFileInfo::exists(impossible));
    EXPECT_EQ(systemLog, (std::vector<QString>{QStringLiteral("still logged"), QStringLiteral("and again")}));
}

TEST_F(LogWriterTest, StopWritingKeepsTheFileButNotTheSystemLog)
{
    int systemLines = 0;
    LogWriter writer(filePath(), m_clock.function(), [&](LogLevel, const QString&) { ++systemLines; });
    writer.write(LogLevel::info, QStringLiteral("before"));
    // There is no flush before this call, so stopWriting has to write the pending line itself.
    writer.stopWriting();
    const QByteArray before = readAll(path());
    EXPECT_TRUE(before.endsWith("[INFO] before\n"));

    writer.write(LogLevel::info, QStringLiteral("after"));
    // A flush after stopWriting still has to return, although no more lines go to the file.
    writer.flush();
    EXPECT_EQ(readAll(path()), before);
    EXPECT_EQ(systemLines, 2);

    // Removing the folder (the uninstaller) does not bring the file back.
    QFile::remove(path());
    writer.write(LogLevel::info, QStringLiteral("later"));
    writer.flush();
    EXPECT_FALSE(QFile::exists(path()));
}

TEST_F(LogWriterTest, PendingLinesAreWrittenBeforeTheWriterEnds)
{
    {
        LogWriter writer(filePath(), m_clock.function());
        for (int n = 0; n < 500; ++n)
            writer.write(LogLevel::info, QString::number(n));
    }
    // No flush was called, so the writer's destructor must have waited for the lines still queued.
    EXPECT_EQ(readAll(path()).count('\n'), 500);
}

TEST_F(LogWriterTest, AFileMovedAwayFromOutsideIsStartedAgain)
{
    LogWriter writer(filePath(), m_clock.function());
    writer.write(LogLevel::info, QStringLiteral("one"));
    writer.flush();
    // On Linux an open file follows a rename, so a writer that simply kept its handle would add
    // the next line to moved.log. The line has to appear in a new file under the original name.
    ASSERT_TRUE(QFile::rename(path(), m_dir.filePath(QStringLiteral("moved.log"))));
    writer.write(LogLevel::info, QStringLiteral("two"));
    writer.flush();
    EXPECT_TRUE(readAll(path()).endsWith("[INFO] two\n"));
    EXPECT_EQ(readAll(path()).count('\n'), 1);
}

TEST_F(LogWriterTest, ALineGoesToTheFileMeantWhenItWasLogged)
{
    const QString first = m_dir.filePath(QStringLiteral("one/brackwen.log"));
    const QString second = m_dir.filePath(QStringLiteral("two/brackwen.log"));
    std::atomic_bool switched = false;
    // The switch is flipped right after the first write, with no flush between. The path therefore
    // has to be asked for during write; if the worker asked for it later, "a" could end up in the
    // second file.
    LogWriter writer([&] { return switched ? second : first; }, m_clock.function());
    writer.write(LogLevel::info, QStringLiteral("a"));
    switched = true;
    writer.write(LogLevel::info, QStringLiteral("b"));
    writer.flush();
    EXPECT_TRUE(readAll(first).endsWith("[INFO] a\n"));
    EXPECT_TRUE(readAll(second).endsWith("[INFO] b\n"));
    EXPECT_EQ(readAll(first).count('\n'), 1);
}

TEST_F(LogWriterTest, AFifoInPlaceOfTheFileTakesNoLineAndHoldsUpNothing)
{
    kestrin::testing::FifoInPlace fifo(path());
    ASSERT_TRUE(fifo.made());
    LogWriter writer(filePath(), m_clock.function());
    // Opening a FIFO for writing normally waits for a reader, and nobody reads this one. Both
    // write and flush must come back even so.
    EXPECT_TRUE(fifo.getsPast([&] {
        writer.write(LogLevel::info, QStringLiteral("one"));
        writer.flush();
    }));
    EXPECT_FALSE(QFileInfo(path()).isFile()) << "the FIFO is left alone";
    // The FIFO must not be taken for an old log and renamed out of the way either.
    EXPECT_FALSE(QFile::exists(oldPath()));
}


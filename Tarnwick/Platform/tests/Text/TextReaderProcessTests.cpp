#include "Tarnwick/Platform/Text/TextReaderProcess.h"
#include "Tarnwick/Platform/Text/TextReaderThread.h"

#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace tarnwick;
using brackwen::testing::runPosted;
using brackwen::testing::runUntil;
using namespace std::chrono_literals;

namespace {

const QString fakeReader = QStringLiteral(BRACKWEN_FAKE_TEXT_READER);

QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::white);
    return image;
}

template <typename T>
std::optional<ReaderAnswer<T>> finishedAnswer(QFuture<ReaderAnswer<T>> future, int limitMs = 20000)
{
    if (!runUntil([&] { return future.isFinished(); }, limitMs) || future.resultCount() == 0)
        return std::nullopt;
    return future.result();
}

QString errorOf(const std::optional<ReaderAnswer<QList<RecognizedLine>>>& answer)
{
    const auto* error = answer ? std::get_if<TextRecognitionError>(&*answer) : nullptr;
    return error ? error->description : QStringLiteral("(no error)");
}

QString firstLine(const std::optional<ReaderAnswer<QList<RecognizedLine>>>& answer)
{
    const auto* lines = answer ? std::get_if<QList<RecognizedLine>>(&*answer) : nullptr;
    return lines && !lines->isEmpty() ? lines->first().text : QStringLiteral("(no lines)");
}

bool isGone(qint64 pid)
{
    return !QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

class TextReaderProcessTest : public ::testing::Test {
protected:
    std::unique_ptr<TextReaderProcess> reader(const char* mode)
    {
        return std::make_unique<TextReaderProcess>(
            fakeReader, QStringList{QString::fromLatin1(mode)},
            TextReaderProcess::Options{.quietPeriod = 1min, .answerLimit = 1min, .sleeper = &sleeper});
    }

    ManualSleeper sleeper;
    const CancellationToken never;
};

} // namespace

// The helper reads the lines, then the transcript of the very same picture, which went over
// once, and the codes.
TEST_F(TextReaderProcessTest, ReadsThroughTheHelper)
{
    const auto process = reader("serve");
    const QImage image = picture(640, 480);
    const auto lines = finishedAnswer(process->lines(image, never));
    const auto transcript = finishedAnswer(process->transcript(image, never));
    const auto codes = finishedAnswer(process->codes(image, never));
    ASSERT_TRUE(lines && transcript && codes);
    EXPECT_EQ(*lines, (ReaderAnswer<QList<RecognizedLine>>(QList<RecognizedLine>{
                          {QStringLiteral("640x480 #1"), Rect(0.25, 0.5, 0.5, 0.125),
                           {{QStringLiteral("640x480 #1"), Rect(0, 0, 1, 1)}}}})));
    EXPECT_EQ(*transcript, ReaderAnswer<QString>(QStringLiteral("same")));
    EXPECT_EQ(*codes, ReaderAnswer<QStringList>(QStringList()));
    EXPECT_EQ(*finishedAnswer(process->transcript(picture(640, 480), never)), ReaderAnswer<QString>(QStringLiteral("other")));
}

// Whatever goes wrong with the helper, the readings under way answer an error that says
// what, the helper is gone, and nothing waits any longer.
TEST_F(TextReaderProcessTest, ABrokenHelperFailsTheReadingWithAClearError)
{
    const struct {
        const char* mode;
        QString program;
        QString error;
    } cases[] = {
        {"garbage", fakeReader, QStringLiteral("the text reader gave an answer that cannot be read")},
        {"stranger", fakeReader, QStringLiteral("the text reader answered a question it was not asked")},
        {"crash", fakeReader, QStringLiteral("the text reader crashed")},
        {"exit", fakeReader, QStringLiteral("the text reader ended (status 3)")},
        {"serve", QStringLiteral("/nonexistent/brackwen"), QStringLiteral("the text reader could not be started")},
    };
    for (const auto& c : cases) {
        TextReaderProcess process(c.program, {QString::fromLatin1(c.mode)},
                                  TextReaderProcess::Options{.quietPeriod = 1min, .answerLimit = 1min, .sleeper = &sleeper});
        const auto answer = finishedAnswer(process.lines(picture(20, 20), never));
        EXPECT_TRUE(errorOf(answer).startsWith(c.error)) << c.mode << ": " << errorOf(answer).toStdString();
        EXPECT_EQ(process.processId(), 0) << c.mode;
    }
}

// A helper that answers nothing is killed once the answer limit passes.
TEST_F(TextReaderProcessTest, AHelperThatHangsIsKilledAtTheAnswerLimit)
{
    const auto process = reader("silent");
    auto reading = process->codes(picture(20, 20), never);
    ASSERT_TRUE(runUntil([&] { return process->processId() > 0 && sleeper.waiting() > 0; }));
    const qint64 pid = process->processId();
    EXPECT_FALSE(runUntil([&] { return reading.isFinished(); }, 200));

    sleeper.wake();
    const auto answer = finishedAnswer(reading);
    ASSERT_TRUE(answer);
    const auto* error = std::get_if<TextRecognitionError>(&*answer);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->description, QStringLiteral("the text reader gave no answer within 60 s"));
    EXPECT_TRUE(runUntil([&] { return isGone(pid); }));
}

// After a crash the next reading has a new helper.
TEST_F(TextReaderProcessTest, TheReadingAfterACrashStartsANewHelper)
{
    const auto process = reader("serve");
    EXPECT_EQ(firstLine(finishedAnswer(process->lines(picture(640, 480), never))), QStringLiteral("640x480 #1"));
    EXPECT_EQ(errorOf(finishedAnswer(process->lines(picture(13, 13), never))), QStringLiteral("the text reader crashed"));
    EXPECT_EQ(firstLine(finishedAnswer(process->lines(picture(640, 480), never))), QStringLiteral("640x480 #1"));
}

// A stopped reading is stopped in the helper, which answers at once.
TEST_F(TextReaderProcessTest, StoppingAReadingStopsItInTheHelper)
{
    const auto process = reader("serve");
    const CancellationToken stop;
    auto reading = process->lines(picture(7, 7), stop);
    EXPECT_FALSE(runUntil([&] { return reading.isFinished(); }, 300));
    stop.cancel();
    EXPECT_EQ(errorOf(finishedAnswer(reading, 5000)), QStringLiteral("stopped"));
    EXPECT_GT(process->processId(), 0);
}

// The recogniser's sample is drawn and read by the helper: the application sends no picture.
TEST_F(TextReaderProcessTest, TheHelperDrawsAndReadsTheSample)
{
    const auto process = reader("serve");
    EXPECT_EQ(firstLine(finishedAnswer(process->sample())), QStringLiteral("480x64 #1"));
    EXPECT_EQ(firstLine(finishedAnswer(process->sample())), QStringLiteral("480x64 #2"));
}

// The helper leaves after the quiet period that follows the last answer; it is there again
// for the next reading.
TEST_F(TextReaderProcessTest, TheHelperLeavesWhenQuiet)
{
    const auto process = reader("serve");
    ASSERT_TRUE(finishedAnswer(process->codes(picture(20, 20), never)));
    const qint64 first = process->processId();
    ASSERT_GT(first, 0);
    EXPECT_FALSE(runUntil([&] { return isGone(first); }, 200));
    sleeper.wake();
    EXPECT_TRUE(runUntil([&] { return isGone(first); }));
    EXPECT_EQ(process->processId(), 0);

    ASSERT_TRUE(finishedAnswer(process->codes(picture(20, 20), never)));
    EXPECT_GT(process->processId(), 0);
}

namespace {

// Holds the thread it is posted to until let go.
class Hold {
public:
    void on(QObject* context)
    {
        QMetaObject::invokeMethod(context, [this] {
            std::unique_lock lock(m_mutex);
            m_held = true;
            m_changed.wait(lock, [this] { return m_released; });
        });
    }
    bool isHeld()
    {
        const std::lock_guard lock(m_mutex);
        return m_held;
    }
    void release()
    {
        {
            const std::lock_guard lock(m_mutex);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_held = false;
    bool m_released = false;
};

class TextReaderThreadTest : public ::testing::Test {
protected:
    // A helper in `mode`; its sleeper, like the reader, lives on the reader's thread.
    TextReaderThread::Make helper(const char* mode, const QStringList& more = {})
    {
        return [this, mode, more] {
            m_sleeper = std::make_unique<ManualSleeper>();
            return std::make_unique<TextReaderProcess>(
                fakeReader, QStringList{QString::fromLatin1(mode)} + more,
                TextReaderProcess::Options{.quietPeriod = 1min, .answerLimit = 1min, .sleeper = m_sleeper.get()});
        };
    }

    static qint64 helperOf(const TextReaderThread& thread)
    {
        qint64 pid = 0;
        QMetaObject::invokeMethod(&thread.reader(), [&] { pid = thread.reader().processId(); },
                                  Qt::BlockingQueuedConnection);
        return pid;
    }

    int sleepersOf(const TextReaderThread& thread) const
    {
        int sleepers = 0;
        QMetaObject::invokeMethod(&thread.reader(), [&] { sleepers = m_sleeper->waiting(); },
                                  Qt::BlockingQueuedConnection);
        return sleepers;
    }

    std::unique_ptr<ManualSleeper> m_sleeper;
    const CancellationToken never;
};

} // namespace

// Whatever holds up the reader's thread (starting a helper, collecting one that is slow to
// die), the thread that asks goes on: it is answered a future at once, and its own queued
// work runs; the reading is answered once the reader's thread is free.
TEST_F(TextReaderThreadTest, TheAskingThreadGoesOnWhileTheReadersThreadIsHeldUp)
{
    const TextReaderThread thread(helper("serve"));
    Hold hold;
    hold.on(&thread.reader());
    ASSERT_TRUE(runUntil([&] { return hold.isHeld(); }));

    const auto reading = thread.reader().lines(picture(640, 480), never);
    EXPECT_TRUE(runPosted());
    EXPECT_FALSE(reading.isFinished());

    hold.release();
    EXPECT_EQ(firstLine(finishedAnswer(reading)), QStringLiteral("640x480 #1"));
}

// Going, the reader takes its helper with it, also one that answers nothing.
TEST_F(TextReaderThreadTest, GoingItTakesItsHelper)
{
    for (const char* mode : {"serve", "silent"}) {
        qint64 pid = 0;
        {
            const TextReaderThread thread(helper(mode));
            const auto reading = thread.reader().codes(picture(20, 20), never);
            ASSERT_TRUE(runUntil([&] { return (pid = helperOf(thread)) > 0; })) << mode;
        }
        EXPECT_TRUE(runUntil([&] { return isGone(pid); })) << mode;
    }
}

namespace {

// Ended, and not collected yet: a zombie.
bool isUncollected(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    // "pid (name) state ...": the name may hold anything but ends with the last parenthesis.
    const QByteArray fields = stat.readAll();
    return fields.mid(fields.lastIndexOf(')') + 2, 1) == "Z";
}

} // namespace

// Collecting a dead helper can take the kernel minutes (see TextReaderThread): here its tracer
// holds its end for as long as the hold file stays. Whether the helper was being collected
// after it left when quiet or is killed as the reader goes, the reader's going does not wait
// for its collecting; the helper is collected once it is let go.
TEST_F(TextReaderThreadTest, GoingIsNotHeldUpByTheCollectingOfItsHelper)
{
    for (const bool leftWhenQuiet : {true, false}) {
        SCOPED_TRACE(leftWhenQuiet ? "left when quiet" : "killed as the reader goes");
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const QString holdFile = folder.filePath(QStringLiteral("hold"));
        ASSERT_TRUE(QFile(holdFile).open(QIODevice::WriteOnly));
        auto thread = std::make_unique<TextReaderThread>(helper("traced", {holdFile}));
        const auto answer = finishedAnswer(thread->reader().lines(picture(640, 480), never));
        if (errorOf(answer) == QStringLiteral("the text reader ended (status 4)"))
            GTEST_SKIP() << "the kernel lets no process be traced here";
        ASSERT_EQ(firstLine(answer), QStringLiteral("640x480 #1"));
        const qint64 pid = helperOf(*thread);
        if (leftWhenQuiet) {
            // The answer limit's sleep and the quiet period's.
            ASSERT_TRUE(runUntil([&] { return sleepersOf(*thread) == 2; }));
            QMetaObject::invokeMethod(&thread->reader(), [this] { m_sleeper->wake(); });
            ASSERT_TRUE(runUntil([&] { return isUncollected(pid); }, 20000));
        }

        std::atomic<bool> gone = false;
        std::thread going([&] {
            thread.reset();
            gone = true;
        });
        EXPECT_TRUE(runUntil([&] { return gone.load(); }, 20000));
        QFile::remove(holdFile);
        going.join();
        EXPECT_TRUE(runUntil([&] { return isGone(pid); }, 20000));
    }
}

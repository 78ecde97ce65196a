/*
 * Exercises a settings store that keeps its values in memory and writes them to a JSON file,
 * checking the object's own answers as well as the file, the folder's inotify events and the log.
 * Writes are delayed, so a test has to call flush(), let the destructor run, or turn the event
 * loop with spinUntil() or spinFor() before it looks at the disk. Nearly every test works on the
 * one path from standardFilePath(), and several count on finding no settings file there when they
 * start.
 */
#include "KestrinKit/KestrinSystem/UserDefaults.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace kestrin;
using kestrin::Log;

namespace {

using namespace std::chrono_literals;

// The settings lines of the log, as "LEVEL message".
class CapturedDefaultsLog {
public:
    CapturedDefaultsLog()
    {
        // The sink holds this, so the object must stay alive and in place until the destructor
        // puts the earlier sink back.
        m_breadcrumbs = Log::setBreadcrumbSink([this](const QString& level, const QString& message) {
            // Only lines with this prefix are kept, so the tests can expect exact counts whatever
            // else is logged.
            if (message.startsWith(QStringLiteral("Настройки")))
                m_lines.push_back(level + QLatin1Char(' ') + message);
        });
        // Reports are dropped here, so the errors a test provokes do not reach the sink that was
        // set before.
        m_reports = Log::setReportSink([](const QString&, const QString&, ReportPolicy) { });
    }
    ~CapturedDefaultsLog()
    {
        Log::setBreadcrumbSink(std::move(m_breadcrumbs));
        Log::setReportSink(std::move(m_reports));
    }

    std::vector<QString> lines()
    {
        // The flush comes before the copy so that messages the log may still hold are counted. The
        // list is never cleared: a second call returns the earlier lines too.
        Log::flush();
        return m_lines;
    }

private:
    std::vector<QString> m_lines;
    Log::BreadcrumbSink m_breadcrumbs;
    Log::ReportSink m_reports;
};

// Counts how the settings file comes to be: whole, linked or renamed into the folder (an atomic
// write), or by writing into the file under its name.
class FileWatch {
public:
    // The folder is watched and not the file, because the file may not exist yet and a rename puts
    // a different inode under its name.
    explicit FileWatch(const QString& path) : m_name(QFileInfo(path).fileName().toUtf8())
    {
        // inotify_add_watch() fails on a path that does not exist, so the folder has to be made
        // first.
        QDir().mkpath(QFileInfo(path).absolutePath());
        // Without IN_NONBLOCK the loop in read() would hang once the queue is empty; with it the
        // last ::read() returns -1.
        m_fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
        ::inotify_add_watch(m_fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(),
                            IN_MOVED_TO | IN_CREATE | IN_MODIFY);
    }
    ~FileWatch() { ::close(m_fd); }
    // A copy would close the same descriptor a second time.
    FileWatch(const FileWatch&) = delete;
    FileWatch& operator=(const FileWatch&) = delete;

    bool isValid() const { return m_fd >= 0; }
    // The comma operator drains the waiting events first and then yields the count, which is a
    // total since construction and not since the last call.
    int replacements() { return (read(), m_replacements); }
    int modifications() { return (read(), m_modifications); }

private:
    void read()
    {
        // The bytes are read in place as inotify_event structures, so the buffer needs their
        // alignment.
        alignas(inotify_event) char buffer[4096];
        ssize_t length;
        while ((length = ::read(m_fd, buffer, sizeof buffer)) > 0) {
            for (char* at = buffer; at < buffer + length;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // The kernel pads the name with zero bytes; building the QByteArray from a C
                // string stops at the first. Events for other names, such as a temporary file, are
                // passed over.
                if (event->len > 0 && QByteArray(event->name) == m_name) {
                    // A rename into the folder arrives as IN_MOVED_TO and a link as IN_CREATE. A
                    // file opened anew under its own name also gives IN_CREATE, but writing to it
                    // then raises IN_MODIFY, so a test for an atomic write needs both counts.
                    m_replacements += (event->mask & (IN_MOVED_TO | IN_CREATE)) ? 1 : 0;
                    m_modifications += (event->mask & IN_MODIFY) ? 1 : 0;
                }
                // Events vary in length: each is the fixed header plus len bytes of name, so the
                // step must include both.
                at += sizeof(inotify_event) + event->len;
            }
        }
    }

    QByteArray m_name;
    int m_fd = -1;
    int m_replacements = 0;
    int m_modifications = 0;
};

// Runs the event loop until the condition holds or the time is up; answers the condition.
bool spinUntil(const std::function<bool()>& condition, std::chrono::milliseconds limit)
{
    QDeadlineTimer deadline(limit);
    // The 10 ms bound returns control to the condition and the deadline even while events keep
    // coming.
    while (!condition() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // Asked once more, so a condition that came true in the last round still counts as met.
    return condition();
}

void spinFor(std::chrono::milliseconds time)
{
    // A condition that never holds makes the loop run for the whole time.
    spinUntil([] { return false; }, time);
}

QByteArray contents(const QString& path)
{
    QFile file(path);
    // A missing file and an empty one both give empty bytes, so tests that care about the
    // difference ask QFile::exists() as well.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QJsonObject storedObject(const QString& path)
{
    // Bytes that are no JSON object end up as an empty object, so a later look-up gives Undefined
    // and fails the comparison.
    return QJsonDocument::fromJson(contents(path)).object();
}

// Also used to put plain files at other paths, so the folder is derived from the given path. A
// failed ASSERT leaves only this helper; the calling test goes on.
void writeDefaultsFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << qPrintable(path);
    file.write(bytes);
}

// The files an unreadable settings file was moved to, by name.
QStringList setAsideFiles(const QString& settingsPath)
{
    // QDir::Files leaves out folders and pipes, so the test that sets those aside makes its own
    // listing.
    return QFileInfo(settingsPath).absoluteDir().entryList({QStringLiteral("defaults-unreadable-*")}, QDir::Files,
                                                         QDir::Name);
}

// Builds the name expected for a given second in UTC: 09:07:03 on 1 May 2024 gives
// defaults-unreadable-2024-05-01T09-07-03.json.
QString setAsideStamp(const QDateTime& time)
{
    return QStringLiteral("defaults-unreadable-") + time.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH-mm-ss"))
        + QStringLiteral(".json");
}

// Passed to the constructor in place of the real rename. It refuses every move, so the test does
// not depend on file permissions, which do not hold root back.
std::error_code refusingRename(const QString&, const QString&)
{
    return std::make_error_code(std::errc::permission_denied);
}

} // namespace

TEST(UserDefaultsTest, FileIsInTheConfigFolder)
{
    EXPECT_EQ(UserDefaults::standardFilePath(),
              qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json"));
}

TEST(UserDefaultsTest, ValuesReachANewInstanceThroughTheFile)
{
    const QString path = UserDefaults::standardFilePath();
    // With no folder there, the store must create it as well as the file.
    ASSERT_FALSE(QDir(QFileInfo(path).absolutePath()).exists());
    const QJsonObject group{{QStringLiteral("corner"), QStringLiteral("bottomRight")}, {QStringLiteral("isLarge"), true}};
    {
        UserDefaults defaults;
        defaults.setValue(u"flag", true);
        defaults.setValue(u"number", 2.5);
        defaults.setValue(u"text", QStringLiteral("Grüße"));
        defaults.setValue(u"group", group);
        defaults.setValue(u"list", QJsonArray{1, 2});
        defaults.setValue(u"gone", 1);
        defaults.remove(u"gone");
        defaults.setValue(u"undefined", 3);
        // Setting Undefined has to act like remove(): the key set one line earlier must not reach
        // the file.
        defaults.setValue(u"undefined", QJsonValue(QJsonValue::Undefined));
        EXPECT_EQ(defaults.value(u"group"), group);
        EXPECT_TRUE(defaults.value(u"missing").isUndefined());
    } // the destructor writes what is pending

    const UserDefaults reread;
    EXPECT_EQ(reread.value(u"flag"), QJsonValue(true));
    EXPECT_EQ(reread.value(u"number"), QJsonValue(2.5));
    EXPECT_EQ(reread.value(u"text"), QJsonValue(QStringLiteral("Grüße")));
    EXPECT_EQ(reread.value(u"group"), group);
    EXPECT_EQ(reread.value(u"list"), QJsonArray({1, 2}));
    EXPECT_FALSE(reread.contains(u"gone"));
    EXPECT_FALSE(reread.contains(u"undefined"));
    // QJsonObject returns its keys sorted, so this one comparison also shows that nothing extra
    // was stored.
    EXPECT_EQ(storedObject(path).keys(), QStringList({"flag", "group", "list", "number", "text"}));
}

TEST(UserDefaultsTest, ABurstOfChangesIsOneAtomicWrite)
{
    const QString path = UserDefaults::standardFilePath();
    // The watch starts before the store exists, so no write can slip by uncounted.
    FileWatch watch(path);
    ASSERT_TRUE(watch.isValid());
    UserDefaults defaults;
    // 201 changes from 0.0 to 1.0 without a turn of the event loop, so a delayed write has no
    // chance to run in between.
    for (int step = 0; step <= 200; ++step)
        defaults.setValue(u"quality", step / 200.0);
    EXPECT_FALSE(QFile::exists(path)) << "written before the delay";

    ASSERT_TRUE(spinUntil([&] { return watch.replacements() > 0; }, 5s)) << "never written";
    // Three more delays give a surplus second write time to show up before the count is checked.
    spinFor(UserDefaults::writeDelay * 3);
    EXPECT_EQ(watch.replacements(), 1);
    EXPECT_EQ(watch.modifications(), 0) << "the file itself was written into";
    EXPECT_EQ(storedObject(path).value(u"quality"), QJsonValue(1.0));
}

TEST(UserDefaultsTest, FlushWritesAtOnceAndCancelsTheDelayedWrite)
{
    const QString path = UserDefaults::standardFilePath();
    FileWatch watch(path);
    UserDefaults defaults;
    defaults.setValue(u"fileCounter", 7);
    ASSERT_TRUE(defaults.flush());
    EXPECT_EQ(storedObject(path).value(u"fileCounter"), QJsonValue(7));

    // Had flush() left the delayed write armed, it would run in this time and raise the count to
    // 2.
    spinFor(UserDefaults::writeDelay * 3);
    EXPECT_EQ(watch.replacements(), 1);
    EXPECT_TRUE(defaults.flush()) << "nothing pending";
    EXPECT_EQ(watch.replacements(), 1);
}

TEST(UserDefaultsTest, UnreadableFileIsMovedAsideAndDefaultsAreUsed)
{
    // The optional digits before .json allow for a number added when the plain name is taken.
    const QRegularExpression setAsideName(
        QStringLiteral("^defaults-unreadable-\\d{4}-\\d\\d-\\d\\dT\\d\\d-\\d\\d-\\d\\d(-\\d+)?\\.json$"));
    // The array and the string are valid JSON but no object, so parsing alone is not enough to
    // accept a file. The last case gives its length because the bytes include a zero, where a C
    // string would end.
    const std::pair<const char*, QByteArray> cases[] = {
        {"broken JSON", "{\"generalSettings\": {"},
        {"an array", "[1, 2]"},
        {"a string", "\"text\""},
        {"empty", ""},
        {"not text", QByteArray("\xff\xfe\x00\x01", 4)},
    };
    const QString path = UserDefaults::standardFilePath();
    for (const auto& [label, bytes] : cases) {
        SCOPED_TRACE(label);
        // Each case starts from an empty place; a file set aside by the case before would spoil
        // the count of one.
        QDir(QFileInfo(path).absolutePath()).removeRecursively();
        writeDefaultsFile(path, bytes);
        CapturedDefaultsLog log;

        UserDefaults defaults;
        EXPECT_FALSE(defaults.contains(u"generalSettings"));
        EXPECT_FALSE(QFile::exists(path));
        const QStringList aside = setAsideFiles(path);
        // An ASSERT and not an EXPECT, since front() below must not be called on an empty list.
        ASSERT_EQ(aside.size(), 1);
        EXPECT_TRUE(setAsideName.match(aside.front()).hasMatch()) << qPrintable(aside.front());
        const QString asidePath = QFileInfo(path).absoluteDir().filePath(aside.front());
        EXPECT_EQ(contents(asidePath), bytes);
        const auto lines = log.lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_TRUE(lines.front().startsWith(QStringLiteral("WARN Настройки: файл не читается")));
        EXPECT_TRUE(lines.front().contains(aside.front())) << qPrintable(lines.front());

        // After the move the store has to work normally, writing a new file under the usual name.
        defaults.setValue(u"k", 1);
        ASSERT_TRUE(defaults.flush());
        EXPECT_EQ(storedObject(path).value(u"k"), QJsonValue(1));
        EXPECT_EQ(contents(asidePath), bytes) << "the set-aside file was touched";
    }
}

TEST(UserDefaultsTest, WhatIsNoRegularFileIsSetAsideWithoutWaiting)
{
    const QString path = UserDefaults::standardFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // Opening a pipe to read blocks until a writer comes. The folder has another one inside it, so
    // a plain rmdir could not clear it away.
    const std::pair<const char*, std::function<bool()>> cases[] = {
        {"a pipe", [&] { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; }},
        {"a folder", [&] { return QDir().mkpath(path + QStringLiteral("/inner")); }},
    };
    for (const auto& [label, make] : cases) {
        SCOPED_TRACE(label);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ASSERT_TRUE(make());
        CapturedDefaultsLog log;
        // Should the pipe be opened after all, a writer turns the hang into a failure.
        std::atomic<bool> built = false;
        // Waits up to 50 times 100 ms, 5 seconds in all, or until built is set. That is well over
        // the 2000 ms allowed below, so a blocked constructor is released but still fails the
        // test. O_NONBLOCK keeps this open() from hanging itself when nobody reads the pipe.
        std::thread unblocker([&] {
            for (int wait = 0; wait < 50 && !built; ++wait)
                std::this_thread::sleep_for(100ms);
            if (const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                ::close(fd);
        });
        QElapsedTimer clock;
        clock.start();

        UserDefaults defaults;
        // Set before join(), so the thread leaves its loop after at most one more sleep and adds
        // little to the measured time.
        built = true;
        unblocker.join();
        EXPECT_LT(clock.elapsed(), 2000) << "the launch waited for the file";
        // QDir::System is needed to list a pipe, and AllEntries brings in the folder.
        const QStringList aside = QDir(folder).entryList({QStringLiteral("defaults-unreadable-*")},
                                                         QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        EXPECT_EQ(aside.size(), 1) << qPrintable(aside.join(u", "));
        defaults.setValue(u"k", 1);
        ASSERT_TRUE(defaults.flush());
        EXPECT_EQ(storedObject(path).value(u"k"), QJsonValue(1));
    }
}

TEST(UserDefaultsTest, SetAsideNeverReplacesAnEarlierOne)
{
    const QString path = UserDefaults::standardFilePath();
    const QDir folder = QFileInfo(path).absoluteDir();
    // The names this second and the next would take are already in use.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // Two seconds are taken because the clock may tick between this line and the first move.
    const QStringList occupied{setAsideStamp(now), setAsideStamp(now.addSecs(1))};
    for (const QString& name : occupied)
        writeDefaultsFile(folder.filePath(name), "occupied " + name.toUtf8());

    // Three bad files in quick succession compete for the same few names; constructing the store
    // is enough to move each one.
    for (const QByteArray& bytes : {QByteArray("bad one"), QByteArray("bad two"), QByteArray("bad three")}) {
        writeDefaultsFile(path, bytes);
        const UserDefaults defaults;
        EXPECT_FALSE(QFile::exists(path));
    }

    for (const QString& name : occupied)
        EXPECT_EQ(contents(folder.filePath(name)), "occupied " + name.toUtf8()) << qPrintable(name);
    QByteArrayList found;
    for (const QString& name : setAsideFiles(path))
        found.append(contents(folder.filePath(name)));
    // The names decide the listing order, so the contents are sorted to compare them whatever
    // names were chosen.
    std::ranges::sort(found);
    EXPECT_EQ(found, QByteArrayList({"bad one", "bad three", "bad two", "occupied " + occupied[0].toUtf8(),
                                     "occupied " + occupied[1].toUtf8()}));
}

TEST(UserDefaultsTest, UnreadableFileThatCannotBeMovedIsNeverOverwritten)
{
    const QString path = UserDefaults::standardFilePath();
    writeDefaultsFile(path, "{broken");
    CapturedDefaultsLog log;
    {
        // The inner block ends the store's life before the file is checked, so a write from the
        // destructor would be caught too.
        UserDefaults defaults(path, &refusingRename);
        defaults.setValue(u"k", 1);
        EXPECT_FALSE(defaults.flush());
        EXPECT_EQ(defaults.value(u"k"), QJsonValue(1));
    }
    EXPECT_EQ(contents(path), "{broken");
    EXPECT_TRUE(setAsideFiles(path).isEmpty());
    const auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("ERROR Настройки: файл не читается")))
        << qPrintable(lines.front());
}

// A settings file the user made read-only stays as it is, also for root (who could write it):
// the values live in memory, the failure is told once, and a later write after it is made
// writable again stores everything that waited.
TEST(UserDefaultsTest, AReadOnlyFileIsNeverReplaced)
{
    const QString path = UserDefaults::standardFilePath();
    writeDefaultsFile(path, R"({"fileCounter": 1})");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0444), 0);
    CapturedDefaultsLog log;

    UserDefaults defaults;
    QStringList told;
    QObject::connect(&defaults, &UserDefaults::writeErrorChanged, [&](const QString& error) { told.append(error); });
    defaults.setValue(u"fileCounter", 2);
    EXPECT_FALSE(defaults.flush());
    // The second failure has the same cause, so it must not emit writeErrorChanged again.
    defaults.setValue(u"fileCounter", 3);
    EXPECT_FALSE(defaults.flush());
    EXPECT_EQ(contents(path), R"({"fileCounter": 1})");
    EXPECT_EQ(defaults.value(u"fileCounter"), QJsonValue(3));
    EXPECT_EQ(told, QStringList{QStringLiteral("the file is read-only")}) << "told once, not at every change";
    EXPECT_EQ(defaults.writeError(), QStringLiteral("the file is read-only"));

    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0600), 0);
    // No value has changed since the failed flush; this succeeds in storing 3 only because that
    // write stayed pending.
    EXPECT_TRUE(defaults.flush());
    EXPECT_EQ(storedObject(path).value(QStringLiteral("fileCounter")), QJsonValue(3));
    // Recovery is told by the same signal, with an empty string.
    EXPECT_EQ(told, (QStringList{QStringLiteral("the file is read-only"), QString()}));
    EXPECT_TRUE(defaults.writeError().isEmpty());
}

TEST(UserDefaultsTest, WriteFailureKeepsTheValuesAndIsLoggedOnce)
{
    const QString path = UserDefaults::standardFilePath();
    const QString folder = QFileInfo(path).absolutePath();
    // A plain file where the folder belongs stops even root from writing.
    writeDefaultsFile(folder, "in the way");
    CapturedDefaultsLog log;

    UserDefaults defaults;
    defaults.setValue(u"fileCounter", 3);
    EXPECT_FALSE(defaults.flush());
    defaults.setValue(u"fileCounter", 4);
    EXPECT_FALSE(defaults.flush());
    EXPECT_EQ(defaults.value(u"fileCounter"), QJsonValue(4));
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines.front().startsWith(QStringLiteral("ERROR Настройки не записаны"))) << qPrintable(lines.front());

    // Clears the way, so that the next flush can create the folder and write.
    ASSERT_TRUE(QFile::remove(folder));
    EXPECT_TRUE(defaults.flush()) << "the failed write is still pending";
    // A fresh instance knows only what the file holds, so this proves that the later value, 4, was
    // stored.
    EXPECT_EQ(UserDefaults().value(u"fileCounter"), QJsonValue(4));
    lines = log.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_TRUE(lines.back().startsWith(QStringLiteral("INFO Настройки снова записываются"))) << qPrintable(lines.back());
}

TEST(UserDefaultsTest, ChangeSignalOnlyForRealChanges)
{
    UserDefaults defaults;
    std::vector<QString> changed;
    QObject::connect(&defaults, &UserDefaults::valueChanged, [&](const QString& key) { changed.push_back(key); });
    defaults.setValue(u"a", 1);
    // Same value, so no signal. Of the five calls only the first set, the change to 2 and the
    // removal of a key that exists are reported.
    defaults.setValue(u"a", 1);
    defaults.setValue(u"a", 2);
    defaults.remove(u"missing");
    defaults.remove(u"a");
    EXPECT_EQ(changed, (std::vector<QString>{QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a")}));
}

TEST(UserDefaultsTest, RemovedForGoodItIsNeverWrittenAgain)
{
    const QString path = UserDefaults::standardFilePath();
    {
        UserDefaults defaults;
        defaults.setValue(u"fileCounter", 7);
        ASSERT_TRUE(defaults.flush());
        defaults.setValue(u"fileCounter", 8); // a write pending when the file goes

        // The answer is an error, so false means success.
        EXPECT_FALSE(defaults.removeForGood());
        EXPECT_FALSE(QFile::exists(path));
        EXPECT_FALSE(defaults.contains(u"fileCounter"));
        EXPECT_FALSE(defaults.removeForGood()) << "a file that is not there is no error";

        // The write of 8 would fall due in this wait; the next wait does the same for the change
        // to 9.
        spinFor(UserDefaults::writeDelay * 3);
        defaults.setValue(u"fileCounter", 9);
        spinFor(UserDefaults::writeDelay * 3);
        defaults.flush();
        EXPECT_FALSE(QFile::exists(path)) << "written again after its removal";
    }
    // The store is gone by now, so this also covers the destructor, which otherwise writes what is
    // pending.
    EXPECT_FALSE(QFile::exists(path)) << "written again on destruction";
}

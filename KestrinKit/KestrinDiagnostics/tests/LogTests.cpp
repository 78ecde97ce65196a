/*
 * Exercises the static Log interface from the logging call to its three outcomes: breadcrumbs and
 * reports, which CapturedSinks collects, and lines in the log file, which Log::tail reads back.
 * Other tests pin down how errors, source paths and the log's location are turned into text. The
 * tail tests write their own files in a temporary folder and pass a path, a number of pieces and a
 * byte window. The last test runs a child process, because what happens to pending lines at
 * process exit can't be seen from inside.
 */
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "tests/support/CapturedLog.h"

#include "FifoInPlace.h"

#include "KestrinKit/KestrinDiagnostics/OperationCancelled.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

using namespace kestrin;

namespace {

using SinkBreadcrumb = CapturedSinks::Breadcrumb;
using Report = CapturedSinks::Report;

// The random part keeps a text from matching one logged by an earlier test or run, which matters
// for warnOnce and for a log file that may already hold lines.
QString unique(const char* text)
{
    return QString::fromUtf8(text) + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// A failed ASSERT returns from this helper alone: it marks the test as failed, but the caller goes
// on. The file is closed, and so flushed, when the QFile goes out of scope, which lets callers
// read it straight away.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

struct Described {
    QString text;
};
// Supplies the text that Log::describe is expected to give for a Described. It stands in the same
// namespace as its argument type, where argument-dependent lookup can find it from a template
// defined elsewhere.
QString logDescription(const Described& error)
{
    return error.text;
}

} // namespace

TEST(LogTest, EveryLineBecomesABreadcrumbWithItsLevel)
{
    CapturedSinks sinks;
    Log::info(QStringLiteral("i"));
    Log::warn(QStringLiteral("w"));
    // The never policy keeps this error from the reporter, so the empty list of reports below
    // covers all three levels.
    Log::error(QStringLiteral("e"), ReportPolicy::never);
    EXPECT_EQ(sinks.breadcrumbs, (std::vector<SinkBreadcrumb>{{QStringLiteral("INFO"), QStringLiteral("i")},
                                                          {QStringLiteral("WARN"), QStringLiteral("w")},
                                                          {QStringLiteral("ERROR"), QStringLiteral("e")}}));
    EXPECT_TRUE(sinks.reports.empty());
}

TEST(LogTest, ErrorHandsItsLineToTheReporterUnlessThePolicyIsNever)
{
    const ReportPolicy policies[] = {ReportPolicy::always, ReportPolicy::oncePerLaunch, ReportPolicy::never};
    for (ReportPolicy policy : policies) {
        // New sinks for each policy, so a report from the previous round can't satisfy or spoil
        // this round's check.
        CapturedSinks sinks;
        const QString message = QStringLiteral("[capture] Сохранение не удалось: /home/anna/x.png");
        // The report's group holds the line of the Log::error call, so that call must stay
        // directly below this one. A line put between them makes the expected number one too
        // small.
        const unsigned line = __LINE__ + 1;
        Log::error(message, policy);
        if (policy == ReportPolicy::never) {
            EXPECT_TRUE(sinks.reports.empty());
            continue;
        }
        // The message unchanged; the group is this file and line, without any folder above it.
        const QString group = QStringLiteral("tests/LogTests.cpp:%1").arg(line);
        EXPECT_EQ(sinks.reports, (std::vector<Report>{{message, group, policy}})) << qPrintable(caseName(policy));
    }
}

TEST(LogTest, ErrorWithoutAReporterOnlyLogs)
{
    // The sink is shared by the process, so the previous one is kept and put back. There is
    // nothing to compare here: the test passes if the call with an empty sink returns normally.
    const Log::ReportSink previous = Log::setReportSink({});
    Log::error(QStringLiteral("nobody listens"), ReportPolicy::always);
    Log::setReportSink(previous);
}

TEST(LogTest, FileIdNamesOnlyTheFolderAndTheFile)
{
    struct Case {
        const char* path;
        QString expected;
    };
    // At most the last two parts of a path remain, which keeps a build folder with a user name out
    // of the result. For "/X.cpp" the folder is the root, which has no name, so the file name
    // stands alone without a slash.
    const Case cases[] = {
        {"/home/anna/src/brackwen/Tarnwick/Platform/LiveLoginItem.cpp", QStringLiteral("Platform/LiveLoginItem.cpp")},
        {"Tarnwick/Platform/X.cpp", QStringLiteral("Platform/X.cpp")},
        {"Platform/X.cpp", QStringLiteral("Platform/X.cpp")},
        {"/X.cpp", QStringLiteral("X.cpp")},
        {"X.cpp", QStringLiteral("X.cpp")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Log::fileID(c.path), c.expected) << c.path;
}

TEST(LogTest, WarnOnceWarnsOncePerText)
{
    CapturedSinks sinks;
    const QString first = unique("first");
    const QString second = unique("second");
    Log::warnOnce(first);
    Log::warnOnce(first);
    Log::warnOnce(second);
    // The first text comes again after a different one, so remembering just the latest text would
    // not be enough: four calls have to give two breadcrumbs.
    Log::warnOnce(first);
    EXPECT_EQ(sinks.breadcrumbs,
              (std::vector<SinkBreadcrumb>{{QStringLiteral("WARN"), first}, {QStringLiteral("WARN"), second}}));
}

TEST(LogTest, DescribesErrors)
{
    EXPECT_EQ(Log::describe(Described{QStringLiteral("CaptureError.diskFull")}), QStringLiteral("CaptureError.diskFull"));
    EXPECT_EQ(Log::describe(OperationCancelled{}), QStringLiteral("OperationCancelled"));
    EXPECT_EQ(Log::describe(PlatformError{QStringLiteral("QFileDevice"), 4, std::nullopt}), QStringLiteral("QFileDevice#4"));
    // An underlying error follows in brackets in the same form, name#code, so both codes can be
    // read from one line.
    EXPECT_EQ(Log::describe(PlatformError{QStringLiteral("QFileDevice"), 4, PlatformError::Underlying{QStringLiteral("generic"), 2}}),
              QStringLiteral("QFileDevice#4 (generic#2)"));
    // An errc value belongs to the standard generic category, hence the name. The number comes
    // from ENOENT rather than a literal because the platform defines it.
    EXPECT_EQ(Log::describe(std::make_error_code(std::errc::no_such_file_or_directory)),
              QStringLiteral("generic#%1").arg(ENOENT));
    EXPECT_EQ(Log::describe(std::error_code(EACCES, std::system_category())), QStringLiteral("system#%1").arg(EACCES));
}

TEST(LogTest, FileLivesInTheStateFolderUnderTheAppName)
{
    AppInfo app;
    app.bundleName = QStringLiteral("Brackwen");
    qputenv("XDG_STATE_HOME", "/state/here");
    EXPECT_EQ(Log::directory(app), QStringLiteral("/state/here/Brackwen"));
    // The folder keeps the capitals of the bundle name, while the file name is in lower case.
    EXPECT_EQ(Log::fileURL(app), QStringLiteral("/state/here/Brackwen/brackwen.log"));

    // An unset or relative XDG_STATE_HOME means ~/.local/state.
    for (const char* value : {"", "relative/state"}) {
        qputenv("XDG_STATE_HOME", value);
        EXPECT_EQ(Log::fileURL(app), QDir::homePath() + QStringLiteral("/.local/state/Brackwen/brackwen.log")) << value;
    }

    AppInfo nameless;
    // Without a bundle name or identifier both answers fall back to the same name. Further down,
    // setting the identifier alone is enough to change the subsystem.
    EXPECT_EQ(Log::appName(nameless), QStringLiteral("KestrinDiagnosticsTests"));
    EXPECT_EQ(Log::subsystem(nameless), QStringLiteral("KestrinDiagnosticsTests"));
    nameless.bundleIdentifier = QStringLiteral("com.fenwold.quillmere.dev");
    EXPECT_EQ(Log::subsystem(nameless), QStringLiteral("com.fenwold.quillmere.dev"));
}

TEST(LogTest, LinesReachTheLogFile)
{
    const QString message = unique("Проверка журнала");
    Log::info(message);
    Log::warn(QStringLiteral("two\nlines"));
    // Four pieces are the INFO line, the two halves of the WARN message and the empty piece after
    // the last line feed. Nothing is flushed by hand, so tail itself has to show lines logged just
    // before it.
    const std::optional<QString> tail = Log::tail(4);
    ASSERT_TRUE(tail.has_value()) << qPrintable(Log::fileURL());
    const QStringList lines = tail->split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 4) << qPrintable(*tail);
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral(" [INFO] ") + message)) << qPrintable(*tail);
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(" [WARN] two"))) << qPrintable(*tail);
    EXPECT_EQ(lines[2], QStringLiteral("lines"));
    EXPECT_EQ(lines[3], QString());
    EXPECT_TRUE(Log::fileURL().startsWith(qEnvironmentVariable("XDG_STATE_HOME") + QStringLiteral("/Brackwen/")));
}

TEST(LogTailTest, KeepsTheLastPiecesOfTheFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.log"));
    struct Case {
        QByteArray content;
        int lines;
        quint64 window;
        QString expected;
    };
    // 100 bytes: ten lines of ten bytes each.
    QByteArray hundred;
    // "line " is 5 bytes, the digit 1, the dots 3 and the line feed 1. The windows in the table
    // count on these 10 bytes per line.
    for (int n = 0; n < 10; ++n)
        hundred += "line " + QByteArray::number(n) + "...\n";
    ASSERT_EQ(hundred.size(), 100);
    const Case cases[] = {
        // A text ending with a line feed has an empty last piece: 3 pieces are 2 lines.
        {hundred, 3, 96'000, QStringLiteral("line 8...\nline 9...\n")},
        {hundred, 1, 96'000, QString()},
        {hundred, 0, 96'000, QString()},
        {hundred, 100, 96'000, QString::fromLatin1(hundred)},
        {"no feed at all", 2, 96'000, QStringLiteral("no feed at all")},
        // A window that starts inside a line drops that cut line.
        {hundred, 100, 25, QStringLiteral("line 8...\nline 9...\n")},
        {hundred, 100, 20, QStringLiteral("line 9...\n")},
        // Within the window there is no line feed before the end: the bytes are kept.
        {"abcdefghij", 5, 4, QStringLiteral("ghij")},
        {"one\ntwo\nthree", 2, 96'000, QStringLiteral("two\nthree")},
        {"", 3, 96'000, QString()},
        // Invalid UTF-8 becomes the replacement character.
        {"ok\n\xff\xfe\n", 3, 96'000, QStringLiteral("ok\n\uFFFD\uFFFD\n")},
    };
    for (const Case& c : cases) {
        writeFile(path, c.content);
        const std::optional<QString> tail = Log::tail(path, c.lines, c.window);
        ASSERT_TRUE(tail.has_value()) << c.content.constData();
        EXPECT_EQ(*tail, c.expected) << c.content.left(30).constData() << " lines " << c.lines << " window " << c.window;
    }
}

TEST(LogTailTest, ReadsOnlyTheWindowOfABigFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("big.log"));
    QByteArray content;
    constexpr int count = 200'000;
    for (int n = 0; n < count; ++n)
        content += "2025-03-14T09:26:53.589Z [INFO] line " + QByteArray::number(n) + '\n';
    writeFile(path, content);

    const std::optional<QString> tail = Log::tail(path, 300, 96'000);
    ASSERT_TRUE(tail.has_value());
    QStringList lines = tail->split(QLatin1Char('\n'));
    // Lines near the end are 44 bytes long, so 299 of them take about 13 kB and fit well inside
    // the window. The 300th piece is the empty one after the last line feed.
    ASSERT_EQ(lines.size(), 300);
    EXPECT_EQ(lines.takeLast(), QString());
    // The expected numbers run from 200000 - 299 = 199701 to 199999, the last line written.
    for (int i = 0; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], QStringLiteral("2025-03-14T09:26:53.589Z [INFO] line %1").arg(count - 299 + i));

    // Asked for more lines than the window holds: only whole lines, and no more than the window.
    const std::optional<QString> all = Log::tail(path, 1'000'000, 96'000);
    ASSERT_TRUE(all.has_value());
    EXPECT_LE(all->toUtf8().size(), 96'000);
    // The window holds 2181 whole lines of 44 bytes, 95964 bytes in all, and the 36 bytes of the
    // cut line are dropped. A much smaller result would mean that more than one line was lost.
    EXPECT_GT(all->toUtf8().size(), 95'000);
    EXPECT_TRUE(all->startsWith(QStringLiteral("2025-03-14T09:26:53.589Z [INFO] line "))) << qPrintable(all->left(60));
    EXPECT_TRUE(all->endsWith(QStringLiteral("line %1\n").arg(count - 1)));
}

TEST(LogTailTest, RedactsUserPathsAndAnswersNoneForAMissingFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("t.log"));
    writeFile(path, (QStringLiteral("saved ") + QDir::homePath() + QStringLiteral("/Pictures/a.png\nopened /home/bob/b.png\n")).toUtf8());
    EXPECT_EQ(Log::tail(path, 10, 96'000), QStringLiteral("saved ~/Pictures/a.png\nopened ~/b.png\n"));
    // A missing file gives no value at all, unlike an empty file, which gives an empty text in the
    // table test above.
    EXPECT_EQ(Log::tail(dir.filePath(QStringLiteral("missing.log")), 10, 96'000), std::nullopt);
}

TEST(LogTailTest, AFifoInPlaceOfTheFileGivesNoTailAndHoldsUpNothing)
{
    QTemporaryDir dir;
    kestrin::testing::FifoInPlace fifo(dir.filePath(QStringLiteral("t.log")));
    ASSERT_TRUE(fifo.made());
    // Starts with a text, so the comparison with nullopt can't succeed unless tail has really run
    // and assigned its answer.
    std::optional<QString> tail = QStringLiteral("not read");
    // Opening a FIFO for reading normally waits until someone opens it for writing, so a plain
    // open here could hang for good.
    EXPECT_TRUE(fifo.getsPast([&] { tail = Log::tail(fifo.path(), 10, 96'000); }));
    EXPECT_EQ(tail, std::nullopt);
}

// The worker that appends lines is never joined, so what it still holds when the process
// ends must be written first, however the process ends.
TEST(LogExitTest, LinesLoggedJustBeforeTheProcessEndsReachTheFile)
{
    constexpr int lines = 3000;
    for (const char* how : {"return", "exit"}) {
        // A state folder of its own for each run, so the log found below can hold nothing but this
        // child's lines.
        QTemporaryDir state;
        QProcess child;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
        child.setProcessEnvironment(environment);
        child.start(QStringLiteral(KESTRIN_CRASHER_PATH), {QStringLiteral("log"), QString::number(lines), QString::fromLatin1(how)});
        ASSERT_TRUE(child.waitForFinished(60000)) << how;
        // An exit code means something only after a normal exit, so the kind of exit is checked
        // first.
        ASSERT_EQ(child.exitStatus(), QProcess::NormalExit) << how;
        ASSERT_EQ(child.exitCode(), 0) << how;

        // Searches the subfolders too, because the child's application name decides the folder and
        // the file name.
        QDirIterator logs(state.path(), {QStringLiteral("*.log")}, QDir::Files, QDirIterator::Subdirectories);
        ASSERT_TRUE(logs.hasNext()) << how << ": no log file";
        QFile file(logs.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray contents = file.readAll();
        EXPECT_EQ(contents.count('\n'), lines) << how;
        EXPECT_TRUE(contents.endsWith(QStringLiteral("line %1 of %1\n").arg(lines).toUtf8())) << how;
    }
}

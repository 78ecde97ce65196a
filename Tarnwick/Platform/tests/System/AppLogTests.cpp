/*
 * Follows log lines from AppLog through kestrin's Log to the places they end up: the log file, the
 * messages the captured sinks collect and, for errors, reports with a text, a source place and a
 * policy. The tests that write lines construct CapturedSinks before the first call it is to
 * record, then compare its contents with the text of the file. The remaining tests check plain
 * mappings that write nothing: category names, error descriptions, report policies and the
 * subsystem name.
 */
#include "Tarnwick/Platform/System/AppLog.h"

#include "tests/support/CapturedLog.h"

#include <QFile>
#include <QUuid>

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

using namespace tarnwick;
using kestrin::Log;
using kestrin::ReportPolicy;

namespace {

using Report = CapturedSinks::Report;

// Flushes first, so that lines still waiting are in the file when it is read. A file that cannot
// be opened gives an empty text, which would satisfy a check that something is absent; such a
// check needs a positive one beside it.
QString logFile()
{
    Log::flush();
    QFile file(Log::fileURL());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// The UUID ties a match to this very call, even if the file holds lines from other tests or
// earlier runs.
QString unique(const char* text)
{
    return QString::fromUtf8(text) + QLatin1Char(' ') + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

TEST(LogCategoryTest, RawValuesAreTheCaseNames)
{
    const std::pair<LogCategory, const char*> cases[] = {
        {LogCategory::app, "app"},         {LogCategory::permissions, "permissions"},
        {LogCategory::settings, "settings"}, {LogCategory::capture, "capture"},
        {LogCategory::overlay, "overlay"}, {LogCategory::perf, "perf"},
        {LogCategory::editor, "editor"},   {LogCategory::ocr, "ocr"},
        {LogCategory::quickAccess, "quickAccess"}, {LogCategory::pin, "pin"},
    };
    // A new category fails here until the table lists it. The check must stop the test, because
    // the loop uses the table's index on allCases.
    ASSERT_EQ(allCases<LogCategory>().size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const auto& [category, raw] = cases[i];
        // The order is checked too, not just the set of names.
        EXPECT_EQ(allCases<LogCategory>()[i], category) << raw;
        EXPECT_EQ(rawValue(category), QLatin1String(raw));
        EXPECT_EQ(fromRawValue<LogCategory>(QString::fromLatin1(raw)), category) << raw;
    }
    // Names match exactly: a different case, a leading space or an empty text gives no category.
    for (const char* other : {"Capture", "quickaccess", "", " app"})
        EXPECT_EQ(fromRawValue<LogCategory>(QString::fromLatin1(other)), std::nullopt) << other;
}

TEST(AppLogTest, LinesCarryTheCategoryInBrackets)
{
    CapturedSinks sinks;
    const AppLog log{LogCategory::quickAccess};
    // Text outside ASCII shows that the message reaches the file as UTF-8.
    const QString info = unique("показано");
    const QString warning = unique("warned");
    log.info(info);
    log.warn(warning);
    const QString file = logFile();
    EXPECT_TRUE(file.contains(QStringLiteral(" [INFO] [quickAccess] ") + info + QLatin1Char('\n'))) << qPrintable(file);
    EXPECT_TRUE(file.contains(QStringLiteral(" [WARN] [quickAccess] ") + warning + QLatin1Char('\n'))) << qPrintable(file);
    // The collected messages carry the category but not the level that the file shows.
    EXPECT_EQ(sinks.messages(), (std::vector<QString>{QStringLiteral("[quickAccess] ") + info,
                                                       QStringLiteral("[quickAccess] ") + warning}));
    EXPECT_TRUE(sinks.reports.empty());
}

TEST(AppLogTest, ErrorsPassThePrefixedMessageThePolicyAndTheCallersPlace)
{
    CapturedSinks sinks;
    const AppLog log{LogCategory::capture};
    // The report names the line of the caller, so the call to error() must stay directly below
    // this one. Anything put between them, even a comment, makes the expected number wrong.
    const unsigned line = __LINE__ + 1;
    log.error(QStringLiteral("Сохранение не удалось: ") + AppLog::describe(CaptureError::diskFull()), AppLog::reportPolicy(CaptureError::diskFull()));
    // The place is made of the last folder, the file name and the line, so moving or renaming the
    // file changes this text.
    const Report expected{QStringLiteral("[capture] Сохранение не удалось: CaptureError.diskFull"),
                          QStringLiteral("System/AppLogTests.cpp:%1").arg(line), ReportPolicy::oncePerLaunch};
    EXPECT_EQ(sinks.reports, (std::vector<Report>{expected}));
    EXPECT_TRUE(logFile().contains(QStringLiteral(" [ERROR] [capture] Сохранение не удалось: CaptureError.diskFull\n")));

    // The policy for a cancelled operation is never, so the count stays at the one report made
    // above.
    log.error(QStringLiteral("cancelled"), AppLog::reportPolicy(kestrin::OperationCancelled{}));
    EXPECT_EQ(sinks.reports.size(), 1u);
}

TEST(AppLogTest, DebugLinesReachNeitherTheFileNorTheBreadcrumbs)
{
    CapturedSinks sinks;
    const QString message = unique("debug only");
    for (LogCategory category : allCases<LogCategory>())
        AppLog{category}.debug(message);
    // A line that does get through proves that the file and the sinks work, so the missing debug
    // text is not just the result of an empty file.
    AppLog{LogCategory::perf}.info(QStringLiteral("a file line"));
    const QString file = logFile();
    EXPECT_TRUE(file.contains(QStringLiteral("[perf] a file line")));
    EXPECT_FALSE(file.contains(message)) << qPrintable(file);
    EXPECT_EQ(sinks.messages(), (std::vector<QString>{QStringLiteral("[perf] a file line")}));
    EXPECT_TRUE(sinks.reports.empty());
}

TEST(AppLogTest, ReportPolicies)
{
    struct Case {
        CaptureError error;
        ReportPolicy policy;
        QString description;
    };
    // The description of writeFailed leaves out its detail, which holds a path, while
    // captureFailed keeps its own. Conditions that would come back with every attempt, such as a
    // full disk or a missing permission, are reported once per launch; the others each time.
    const Case cases[] = {
        {CaptureError::writeFailed(QStringLiteral("/home/anna/x.png: No space")), ReportPolicy::always,
         QStringLiteral("CaptureError.writeFailed")},
        {CaptureError::captureFailed(QStringLiteral("no frame")), ReportPolicy::always,
         QStringLiteral("CaptureError.captureFailed: no frame")},
        {CaptureError::permissionDenied(), ReportPolicy::oncePerLaunch, QStringLiteral("CaptureError.permissionDenied")},
        {CaptureError::displayNotFound(), ReportPolicy::always, QStringLiteral("CaptureError.displayNotFound")},
        {CaptureError::windowNotFound(), ReportPolicy::always, QStringLiteral("CaptureError.windowNotFound")},
        {CaptureError::processingFailed(), ReportPolicy::always, QStringLiteral("CaptureError.processingFailed")},
        {CaptureError::encodingFailed(), ReportPolicy::always, QStringLiteral("CaptureError.encodingFailed")},
        {CaptureError::writeNotPermitted(), ReportPolicy::oncePerLaunch, QStringLiteral("CaptureError.writeNotPermitted")},
        {CaptureError::diskFull(), ReportPolicy::oncePerLaunch, QStringLiteral("CaptureError.diskFull")},
        {CaptureError::saveFolderMissing(), ReportPolicy::oncePerLaunch, QStringLiteral("CaptureError.saveFolderMissing")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AppLog::reportPolicy(c.error), c.policy) << qPrintable(c.error.caseName());
        EXPECT_EQ(AppLog::describe(c.error), c.description) << qPrintable(c.error.caseName());
    }

    // A cancelled operation is never an error; other errors are, whatever their code.
    EXPECT_EQ(AppLog::reportPolicy(kestrin::OperationCancelled{}), ReportPolicy::never);
    EXPECT_EQ(AppLog::reportPolicy(kestrin::PlatformError{QStringLiteral("QFileDevice"), 3072, std::nullopt}),
              ReportPolicy::always);
    // Only the OperationCancelled type counts as a cancellation. A system code with the same
    // meaning is still reported.
    EXPECT_EQ(AppLog::reportPolicy(std::make_error_code(std::errc::operation_canceled)), ReportPolicy::always);
    EXPECT_EQ(AppLog::reportPolicy(std::error_code(ENOENT, std::generic_category())), ReportPolicy::always);
}

TEST(AppLogTest, SubsystemIsTheBundleIdentifier)
{
    // The first check uses the identifier a fresh AppInfo comes with; the second shows that the
    // name follows the object passed in and is not fixed.
    kestrin::AppInfo app;
    EXPECT_EQ(AppLog::subsystem(app), QStringLiteral("com.fenwold.quillmere"));
    app.bundleIdentifier = QStringLiteral("com.fenwold.quillmere.dev");
    EXPECT_EQ(AppLog::subsystem(app), QStringLiteral("com.fenwold.quillmere.dev"));
}

/*
 * Handles two command-line trials of the error reporter and answers whether one was handled. With
 * no report address both end in a message and exit status 1. The send trial blocks until the
 * report is flushed or the time limit passes, then queues exit status 0 or 1. The crash trial only
 * arms a timer, so it needs the caller to go on and run the event loop.
 */
#include "KestrinKit/KestrinDiagnostics/ReportsTestCommands.h"

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"

#include <QCoreApplication>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <stdexcept>

namespace kestrin {

namespace {

void printLine(const QString& line)
{
    // Flushed at once, because stdout redirected to a pipe or file would hold the line in its
    // buffer.
    std::fputs((line + QLatin1Char('\n')).toUtf8().constData(), stdout);
    std::fflush(stdout);
}

void quitApplication(int status)
{
    // Queued, so that it also works when called before the event loop has started.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [status] { QCoreApplication::exit(status); }, Qt::QueuedConnection);
}

[[noreturn]] void throwTrialCrash()
{
    throw std::runtime_error(ReportsTestCommands::crashMessage);
}

// An exception that leaves a noexcept function ends the process through std::terminate,
// which the crash handler records with the exception's type and message.
[[noreturn]] void crashNow() noexcept
{
    throwTrialCrash();
}

void sendTrialReport(ErrorReporter& reporter)
{
    // Switched on for the trial whatever state the reporter was in, and before the log call that
    // is meant to produce the report.
    reporter.setEnabled(true);
    Log::error(QStringLiteral("Тестовый отчёт из командной строки"), ReportPolicy::always);
    // Holds the calling thread for up to deliveryTimeoutSeconds (10); the result picks both the
    // message and the exit status.
    const bool delivered = reporter.flush(std::chrono::seconds(ReportsTestCommands::deliveryTimeoutSeconds));
    const QString environment = reporter.environment();
    if (!delivered) {
        printLine(QStringLiteral("❌ Тестовый отчёт не доставлен за %1 с: сервис отчётов недоступен или отклонил его (%2)")
                      .arg(ReportsTestCommands::deliveryTimeoutSeconds)
                      .arg(environment));
        quitApplication(1);
        return;
    }
    QString line = QStringLiteral("✅ Тестовый отчёт отправлен — ищите его в списке задач проекта на сервисе отчётов (%1)")
                       .arg(environment);
    if (environment == u"production")
        line += QStringLiteral(": копия не из папки сборки — отчёт выглядит как от пользователя");
    printLine(line);
    quitApplication(0);
}

} // namespace

bool ReportsTestCommands::run(const QStringList& arguments, ErrorReporter& reporter)
{
    // Looked up first, so "--crash" wins when both switches are given.
    const bool crash = arguments.contains(QLatin1String(crashSwitch));
    if (!crash && !arguments.contains(QLatin1String(sendSwitch)))
        return false;
    if (!reporter.isConfigured()) {
        printLine(QStringLiteral("⚠️ В этой сборке нет адреса сервиса отчётов: отчёты не отправляются, проверять нечего"));
        quitApplication(1);
        return true;
    }
    if (crash) {
        reporter.setEnabled(true);
        Log::info(QStringLiteral("Падение по команде --crash"));
        // The timer fires from the event loop, so run() has long returned true by the time
        // crashNow() throws.
        QTimer::singleShot(std::chrono::seconds(1), QCoreApplication::instance(), [] { crashNow(); });
        return true;
    }
    sendTrialReport(reporter);
    return true;
}

} // namespace kestrin

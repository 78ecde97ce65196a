/*
 * Helpers that let a test drive asynchronous recognition code from a plain function and look at
 * what came out. Waiting is done by nested event loops on the calling thread, so timers and
 * coroutine continuations keep running while the test stands still. Delayed answers rely on the
 * same loop: their timer fires only while one of these waits, or another loop, runs on that
 * thread. Log capture is separate, and swaps the log's sinks for as long as the object lives.
 */
#pragma once

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "Tarnwick/Platform/Text/TextRecognizing.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QFuture>
#include <QPromise>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <ostream>
#include <vector>

namespace tarnwick {

// GoogleTest finds this by argument-dependent lookup, so it stays in the namespace of the outcome
// rather than in testing. A failed expectation then prints, say, "(2 lines, 0 codes, transcript
// none)" after the case name.
inline void PrintTo(const RecognitionOutcome& outcome, std::ostream* os)
{
    *os << outcome.caseName().toStdString();
    if (const auto* error = outcome.error())
        *os << ": " << error->description.toStdString();
    if (const auto* result = outcome.result()) {
        *os << " (" << result->lines.size() << " lines, " << result->barcodes.size() << " codes, transcript "
            << (result->transcript ? '"' + result->transcript->toStdString() + '"' : std::string("none")) << ")";
    }
}

} // namespace tarnwick

namespace tarnwick::testing {

using namespace std::chrono_literals;

// Runs the event loop until the task is done or the limit passes; nothing in that case.
template <typename T>
std::optional<T> awaitWithin(QCoro::Task<T> task, std::chrono::milliseconds limit = 20s)
{
    std::optional<T> result;
    QEventLoop loop;
    auto continuation = task.then([&](T value) {
        result = std::move(value);
        loop.quit();
    });
    // With the loop as its context, the timer is dropped when the loop goes out of scope, so an
    // early finish leaves no late quit behind.
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    // A task that is already done runs its continuation at once, and a quit before exec is lost:
    // without this check the loop would run until the limit.
    if (!result)
        loop.exec();
    return result;
}

inline bool awaitWithin(QCoro::Task<> task, std::chrono::milliseconds limit = 20s)
{
    bool done = false;
    QEventLoop loop;
    auto continuation = task.then([&] {
        done = true;
        loop.quit();
    });
    QTimer::singleShot(limit, &loop, &QEventLoop::quit);
    if (!done)
        loop.exec();
    return done;
}

// Lets the event loop run for a while.
inline void spin(std::chrono::milliseconds time)
{
    QEventLoop loop;
    QTimer::singleShot(time, &loop, &QEventLoop::quit);
    loop.exec();
}

// A reader's answer, given on this thread's event loop after the delay.
template <typename T>
QFuture<ReaderAnswer<T>> answerAfter(std::chrono::milliseconds delay, ReaderAnswer<T> answer)
{
    // Shared with the timer's callback, so the promise outlives this function; a promise destroyed
    // unfinished would cancel its future.
    auto promise = std::make_shared<QPromise<ReaderAnswer<T>>>();
    promise->start();
    QTimer::singleShot(delay, [promise, answer] {
        promise->addResult(answer);
        promise->finish();
    });
    return promise->future();
}

// Every log line and every error report while it lives.
class LogCapture {
public:
    struct Line {
        QString level;
        QString message;
    };

    LogCapture()
    {
        m_breadcrumbs = kestrin::Log::setBreadcrumbSink([this](const QString& level, const QString& message) {
            const std::lock_guard lock(m_lock);
            m_lines.push_back({level, message});
        });
        m_reports = kestrin::Log::setReportSink([this](const QString& message, const QString&, kestrin::ReportPolicy policy) {
            const std::lock_guard lock(m_lock);
            m_reported.push_back({message, policy});
        });
    }
    ~LogCapture()
    {
        // Puts back the sinks found at construction, so nested captures must end in reverse order.
        kestrin::Log::setBreadcrumbSink(std::move(m_breadcrumbs));
        kestrin::Log::setReportSink(std::move(m_reports));
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> lines()
    {
        // Flushed before locking, because the sinks take m_lock themselves.
        kestrin::Log::flush();
        const std::lock_guard lock(m_lock);
        return m_lines;
    }
    std::vector<std::pair<QString, kestrin::ReportPolicy>> reports()
    {
        kestrin::Log::flush();
        const std::lock_guard lock(m_lock);
        return m_reported;
    }

private:
    std::mutex m_lock;
    std::vector<Line> m_lines;
    std::vector<std::pair<QString, kestrin::ReportPolicy>> m_reported;
    kestrin::Log::BreadcrumbSink m_breadcrumbs;
    kestrin::Log::ReportSink m_reports;
};

} // namespace tarnwick::testing

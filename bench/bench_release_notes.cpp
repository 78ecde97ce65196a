// Release notes and update checks.
// - Parsing a 3,000-line changelog (the goal: at most 5 ms), beside the two ways at hand: Qt's
//   own Markdown reader (QTextDocument::setMarkdown) and a line parser built on regular
//   expressions.
// - The main thread during an update check against a server that never answers: the longest
//   gap between 1 ms timer ticks (what a menu opened meanwhile would wait), beside the naive
//   check that waits for the answer on the main thread (a blocking socket read).
#include "KestrinKit/KestrinChangelog/Changelog.h"
#include "KestrinKit/KestrinUpdates/UpdateTransfer.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTextDocument>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <optional>

namespace {

using namespace kestrin;
using namespace std::chrono_literals;

// Builds a changelog in memory and times three parsers on it through Google Benchmark, then
// measures once, outside that framework, how long two styles of update check hold up the main
// thread. The parsers share one static text, so they read the same input. For the second part a
// helper spins the event loop, starts the given work from inside it and records the widest gap
// between timer ticks.
QString changelogOf(int lines)
{
    QString text = QStringLiteral("# Changelog\n\n## [Unreleased]\n### Added\n- Something **new**.\n\n");
    // The opening text has six lines and each round adds ten, so a target of 3000 stops after 300
    // releases at 3006 lines, numbered 1.500.0 down to 1.201.0. A change to either block must be
    // matched in these counts.
    int written = 6;
    for (int release = 500; written < lines; --release) {
        text += QStringLiteral("## [1.%1.0] - 2025-03-02\n### Added\n").arg(release);
        for (int i = 0; i < 4; ++i)
            text += QStringLiteral("- Pins can be **locked** in place, and `PNG` export is faster (%1).\n").arg(i);
        text += QStringLiteral("### Fixed\n- The editor no longer loses the crop\n  when the window is resized.\n\n");
        written += 10;
    }
    return text;
}

const QString& changelog3000()
{
    static const QString text = changelogOf(3000);
    return text;
}

void ParseOurs(benchmark::State& state)
{
    for (auto _ : state) {
        Changelog changelog = Changelog::parse(changelog3000(), true);
        benchmark::DoNotOptimize(changelog);
    }
    state.counters["lines"] = double(changelog3000().count(u'\n'));
}
BENCHMARK(ParseOurs)->Unit(benchmark::kMillisecond);

void ParseQtMarkdown(benchmark::State& state)
{
    for (auto _ : state) {
        QTextDocument document;
        document.setMarkdown(changelog3000());
        benchmark::DoNotOptimize(document.blockCount());
    }
}
BENCHMARK(ParseQtMarkdown)->Unit(benchmark::kMillisecond);

// Splits into lines and classifies each with regular expressions.
void ParseRegex(benchmark::State& state)
{
    const QRegularExpression release(QStringLiteral("^\\s*##\\s+\\[?([0-9.]+)\\]?(?:.*?(\\d{4}-\\d{2}-\\d{2}))?"));
    const QRegularExpression section(QStringLiteral("^\\s*###\\s+(.*)$"));
    const QRegularExpression item(QStringLiteral("^\\s*[-*]\\s+(.*)$"));
    for (auto _ : state) {
        QStringList found;
        // The three patterns above are built once, but this separator is built anew in each
        // iteration and counts in the time. Lines that match no pattern, such as the indented
        // continuation and the Unreleased heading, are dropped.
        for (const QString& line : changelog3000().split(QRegularExpression(QStringLiteral("\\R")))) {
            if (auto m = release.match(line); m.hasMatch())
                found.append(m.captured(1));
            else if (auto s = section.match(line); s.hasMatch())
                found.append(s.captured(1));
            else if (auto i = item.match(line); i.hasMatch())
                found.append(i.captured(1));
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(ParseRegex)->Unit(benchmark::kMillisecond);

// The longest gap between ticks of a 1 ms timer while `work` runs for `span`.
template <typename Work>
qint64 longestGapMs(std::chrono::milliseconds span, Work work)
{
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    });
    tick.start(1);
    // Queued, not called directly, so the work runs inside the event loop with the timer already
    // started, and work that blocks shows up as one long gap.
    QTimer::singleShot(0, work);
    while (clock.elapsed() < span.count())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
    // Covers the stretch after the last tick. If work blocks from 1 ms to 2600 ms in a 2500 ms
    // span, the loop can end with no further tick, and this line still records the 2599 ms.
    longest = std::max(longest, clock.elapsed() - last);
    return longest;
}

void mainThreadDuringStalledCheck()
{
    QTcpServer stalled; // listens and never answers
    if (!stalled.listen(QHostAddress::LocalHost, 0)) {
        std::printf("no loopback server: %s\n", qPrintable(stalled.errorString()));
        return;
    }
    const QUrl feed(QStringLiteral("http://127.0.0.1:%1/feed.xml").arg(stalled.serverPort()));
    QNetworkAccessManager network;
    std::optional<UpdateTransfer::Result> result;
    // Keeps the task beyond the lambda that starts it. Declared after network and result, so it is
    // destroyed before the objects its coroutine points to.
    std::optional<QCoro::Task<>> running;
    const qint64 ours = longestGapMs(2500ms, [&] {
        // This lambda captures nothing and takes parameters, because those are copied into the
        // coroutine frame; captures would die with the temporary closure at the end of the
        // statement, while the coroutine may still be suspended.
        running.emplace([](QNetworkAccessManager* n, QUrl url, std::optional<UpdateTransfer::Result>* out) -> QCoro::Task<> {
            auto getting = UpdateTransfer::get(*n, url, {.maxBytes = 1 << 20, .stallTimeout = 2000ms});
            *out = co_await getting;
        }(&network, feed, &result));
    });
    const qint64 blocking = longestGapMs(2500ms, [&] {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, stalled.serverPort());
        // The event loop is blocked from here on, yet the connection can succeed, because the
        // kernel completes the handshake for a listening socket.
        socket.waitForConnected(2000);
        socket.write("GET /feed.xml HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
        socket.waitForBytesWritten(2000);
        socket.waitForReadyRead(2000);
    });
    // Gaps are whole milliseconds, so the divisor is held to at least 1: 4 ms against 2000 ms
    // prints 500x.
    std::printf("\nMain thread during an update check against a stalled server (2 s timeout):\n"
                "  longest gap between 1 ms ticks: ours %lld ms, blocking read %lld ms (%.0fx)\n"
                "  our check ended with: %s\n",
                static_cast<long long>(ours), static_cast<long long>(blocking), double(blocking) / double(std::max<qint64>(ours, 1)),
                result && result->error ? qPrintable(result->error->describe()) : "still running");
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which chooses its platform plugin while it is constructed.
    if (qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    mainThreadDuringStalledCheck();
    return 0;
}

/*
 * Checks how the text of a crash record becomes a fatal event: single backtrace lines first, then
 * whole records made by a signal or by an exception, then input that must give no event or is far
 * too long. The records are written out in the tests, so no process has to crash. Their recurring
 * point is order: a record lists the innermost frame first, while the event's stack trace puts it
 * last.
 */
#include "KestrinKit/KestrinDiagnostics/CrashFile.h"

#include <gtest/gtest.h>

#include <csignal>

using namespace kestrin;

TEST(CrashFileTests, ReadsBacktraceLines)
{
    struct Case {
        const char* line;
        const char* package;
        const char* function;
        quint64 address;
    };
    // The cases cover a mangled name, which comes out readable, a plain one, an offset without a
    // name, empty brackets, and an address alone. The offset after the plus sign is not part of
    // the function, and the blank before the address may be missing.
    const Case cases[] = {
        {"/usr/bin/brackwen(_ZN7kestrin5crashEv+0x1c) [0x55d0c0de1234]", "/usr/bin/brackwen", "kestrin::crash()",
         0x55d0c0de1234},
        {"/lib/x86_64-linux-gnu/libc.so.6(abort+0xd3) [0x7f00aa]", "/lib/x86_64-linux-gnu/libc.so.6", "abort", 0x7f00aa},
        {"/usr/bin/brackwen(+0x2a1f)[0x5600002a1f]", "/usr/bin/brackwen", "", 0x5600002a1f},
        {"/home/anna/b/app() [0x10]", "/home/anna/b/app", "", 0x10},
        {"[0xdeadbeef]", "", "", 0xdeadbeef},
    };
    for (const Case& c : cases) {
        const StackFrame frame = CrashFile::parseFrame(c.line);
        EXPECT_EQ(frame.package, QString::fromUtf8(c.package)) << c.line;
        EXPECT_EQ(frame.function, QString::fromUtf8(c.function)) << c.line;
        EXPECT_EQ(frame.instructionAddress, c.address) << c.line;
    }
}

TEST(CrashFileTests, SignalRecordBecomesAFatalEventWithTheCrashingFrameLast)
{
    const auto event = CrashFile::parse("kestrin-crash 1\nsignal 11\naddress 0x0\ntime 1741944413\nbacktrace\n"
                                        "/usr/bin/brackwen(_Z7handlerv+0x10)[0x100]\n"
                                        "/usr/bin/brackwen(_Z6crasherv+0x20) [0x200]\n"
                                        "/usr/bin/brackwen(main+0x30) [0x300]\n");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->level, ReportLevel::fatal);
    EXPECT_EQ(event->timestamp, QDateTime::fromSecsSinceEpoch(1741944413, Qt::UTC));
    ASSERT_EQ(event->exceptions.size(), 1u);
    const ReportException& exception = event->exceptions.front();
    EXPECT_EQ(exception.type, QStringLiteral("SIGSEGV"));
    EXPECT_EQ(exception.value, QStringLiteral("Segmentation fault at address 0x0"));
    EXPECT_EQ(exception.mechanismType, QStringLiteral("signal"));
    EXPECT_FALSE(exception.handled);
    ASSERT_TRUE(exception.stacktrace);
    // Three lines must give three frames in reverse: main, last in the record, comes first, and
    // handler(), first in the record, comes last.
    ASSERT_EQ(exception.stacktrace->frames.size(), 3u);
    EXPECT_EQ(exception.stacktrace->frames.front().function, QStringLiteral("main"));
    EXPECT_EQ(exception.stacktrace->frames.back().function, QStringLiteral("handler()"));
}

TEST(CrashFileTests, ExceptionRecordKeepsTypeAndMessage)
{
    const auto event = CrashFile::parse("kestrin-crash 1\nexception std::runtime_error\nmessage it broke\n"
                                        "time 5\nbacktrace\n");
    ASSERT_TRUE(event);
    ASSERT_EQ(event->exceptions.size(), 1u);
    EXPECT_EQ(event->exceptions[0].type, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(event->exceptions[0].value, QStringLiteral("it broke"));
    EXPECT_EQ(event->exceptions[0].mechanismType, QStringLiteral("terminate"));
    // The record has a backtrace heading with no lines under it; the stack trace must then be
    // absent, not present and empty.
    EXPECT_FALSE(event->exceptions[0].stacktrace);
}

TEST(CrashFileTests, EmptyOrForeignFilesAreNoCrash)
{
    EXPECT_FALSE(CrashFile::parse(""));
    EXPECT_FALSE(CrashFile::parse("core dumped\nsignal 11\n"));
    // The right first line is not enough: without a signal or an exception line there is no crash
    // to report.
    EXPECT_FALSE(CrashFile::parse("kestrin-crash 1\ntime 5\n")) << "a record cut before its cause";
}

TEST(CrashFileTests, AnEndlessBacktraceKeepsTheFramesNearestTheCrash)
{
    QByteArray record = "kestrin-crash 1\nsignal 11\naddress 0x0\ntime 5\nbacktrace\n";
    constexpr int lines = 100'000;
    // Line i names the function f<i> at address i + 1, so name and address each tell which line a
    // frame came from: f0 is at 1, f1 at 2.
    for (int i = 0; i < lines; ++i)
        record += "/usr/bin/brackwen(f" + QByteArray::number(i) + "+0x10) [0x" + QByteArray::number(i + 1, 16) + "]\n";

    const auto event = CrashFile::parse(record);
    ASSERT_TRUE(event);
    ASSERT_TRUE(event->exceptions.at(0).stacktrace);
    const std::vector<StackFrame>& frames = event->exceptions[0].stacktrace->frames;
    // Fatal on purpose, because the checks below index the frames and take the first and last of
    // them.
    ASSERT_EQ(frames.size(), std::size_t(CrashFile::maxFrames));
    EXPECT_GE(CrashFile::maxFrames, 128) << "every frame the handler writes";
    // The file names the crashing frame first; the trace names it last.
    EXPECT_EQ(frames.back().function, QStringLiteral("f0"));
    EXPECT_EQ(frames.back().instructionAddress, 1u);
    EXPECT_EQ(frames.front().function, QStringLiteral("f%1").arg(CrashFile::maxFrames - 1));
    // Addresses must fall by one from each frame to the next, from maxFrames at the front to 1 at
    // the back, so a gap or a swap anywhere fails.
    for (std::size_t i = 1; i < frames.size(); ++i)
        ASSERT_EQ(frames[i - 1].instructionAddress, frames[i].instructionAddress + 1) << "in order, none left out";
}


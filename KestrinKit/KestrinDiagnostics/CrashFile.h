#pragma once

#include "KestrinKit/KestrinDiagnostics/ReportEvent.h"

#include <QByteArray>

#include <optional>

namespace kestrin {

// Reads what CrashHandler wrote at a crash: a fatal event with one exception (the signal,
// or the uncaught C++ exception) and its backtrace.
class CrashFile {
public:
    // A backtrace keeps at most this many frames: those nearest the crash, which come first
    // in the file. The handler writes fewer; a longer one is no record of ours.
    static constexpr int maxFrames = 256;
    // Read from a crash file at most; what lies beyond holds only frames that are not kept.
    static constexpr qint64 maxBytes = 1024 * 1024;

    // Nothing for an empty file or one that is no crash record. Linear in the size of the
    // contents.
    static std::optional<ReportEvent> parse(const QByteArray& contents);
    // One line of backtrace_symbols output: "module(symbol+0x1c)[0x5555...]".
    static StackFrame parseFrame(const QByteArray& line);
    static QString signalName(int signal);
};

} // namespace kestrin

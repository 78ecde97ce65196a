#pragma once

#include "KestrinKit/KestrinDiagnostics/ReportEvent.h"

#include <QByteArray>

#include <optional>

namespace kestrin {

// Reads what CrashHandler wrote at a crash: a fatal event with one exception (the signal,
// or the uncaught C++ exception) and its backtrace.
class CrashFile {
public:
    // Nothing for an empty file or one that is no crash record.
    static std::optional<ReportEvent> parse(const QByteArray& contents);
    // One line of backtrace_symbols output: "module(symbol+0x1c)[0x5555...]".
    static StackFrame parseFrame(const QByteArray& line);
    static QString signalName(int signal);
};

} // namespace kestrin

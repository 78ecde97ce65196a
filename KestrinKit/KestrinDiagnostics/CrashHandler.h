#pragma once

#include <QString>

#include <array>
#include <csignal>
#include <memory>

namespace kestrin {

// Records a fatal signal or an uncaught C++ exception, with a backtrace, into a crash file
// opened ahead of time, so the next launch can send it. The signal handler only makes
// async-signal-safe calls; afterwards the earlier handler (normally the default action)
// runs, so the process still ends as a crash. One handler is installed at a time; its
// destruction puts back what was there before and removes the file when it is empty.
class CrashHandler {
public:
    static constexpr std::array<int, 5> caughtSignals{SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};

    // Nothing when another handler is installed or the file cannot be opened.
    static std::unique_ptr<CrashHandler> install(const QString& crashFilePath);
    ~CrashHandler();
    CrashHandler(const CrashHandler&) = delete;
    CrashHandler& operator=(const CrashHandler&) = delete;

private:
    explicit CrashHandler(QString path);

    const QString m_path;
};

} // namespace kestrin

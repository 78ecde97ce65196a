#pragma once

// Benchmarks that need a display of their own run in two processes: the parent brings up a
// private desktop and starts the same program there as the child, which runs the benchmarks
// (a Qt application keeps the display it started with).

#include "tests/support/PrivateDesktop.h"

#include <QCoreApplication>

#include <cstdio>
#include <string_view>

namespace brackwen::bench {

// Whether the desktop came up; says on standard error what did not.
inline bool cameUp(const testing::PrivateDesktop& desktop)
{
    if (desktop.failure().isEmpty())
        return true;
    std::fprintf(stderr, "%s\n", qPrintable(desktop.failure()));
    return false;
}

// Runs this program on the desktop with `mode` before the parent's own arguments, waits for
// it and passes its output on.
inline void runChild(const testing::PrivateDesktop& desktop, const QString& mode, int argc, char** argv)
{
    QStringList arguments{mode};
    for (int i = 1; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    auto run = desktop.start(QCoreApplication::applicationFilePath(), arguments);
    run->waitForFinished(-1);
    std::fputs(run->readAllStandardOutput().constData(), stdout);
    std::fputs(run->readAllStandardError().constData(), stderr);
    std::fflush(stdout);
}

// Whether the program was started as the child in `mode`; if so the mode is taken out of
// the arguments, and the rest are Google Benchmark's.
inline bool takeChildMode(int& argc, char**& argv, const char* mode)
{
    if (argc < 2 || std::string_view(argv[1]) != mode)
        return false;
    argv[1] = argv[0];
    --argc;
    ++argv;
    return true;
}

} // namespace brackwen::bench

#pragma once

#include "tests/support/ClipboardTurn.h"

#include <QEventLoop>
#include <QProcess>
#include <QTimer>

namespace tarnwick::testing {

using brackwen::testing::ClipboardTurn;

// The clipboard's text as another program receives it (xclip); the event loop runs meanwhile
// so that this process can answer for the clipboard it owns.
inline QString clipboardText()
{
    QProcess process;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&process, &QProcess::errorOccurred, &loop, &QEventLoop::quit);
    QTimer::singleShot(10000, &loop, &QEventLoop::quit);
    process.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", "UTF8_STRING"});
    loop.exec();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace tarnwick::testing

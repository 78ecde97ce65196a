#pragma once

// The probe's side of ProbeProcess: lines written out at once for the test to read, and the
// end of the probe when the test closes its standard input.

#include <QByteArray>
#include <QCoreApplication>
#include <QSocketNotifier>

#include <cstdio>

#include <unistd.h>

namespace brackwen::testing {

inline void say(const QByteArray& line)
{
    std::fputs((line + '\n').constData(), stdout);
    std::fflush(stdout);
}

// Quits the application once standard input is closed.
class QuitWhenInputCloses {
public:
    QuitWhenInputCloses()
    {
        QObject::connect(&m_input, &QSocketNotifier::activated, [this] {
            char buffer[64];
            if (read(STDIN_FILENO, buffer, sizeof buffer) <= 0) {
                m_input.setEnabled(false);
                QCoreApplication::quit();
            }
        });
    }
    QuitWhenInputCloses(const QuitWhenInputCloses&) = delete;
    QuitWhenInputCloses& operator=(const QuitWhenInputCloses&) = delete;

private:
    QSocketNotifier m_input{STDIN_FILENO, QSocketNotifier::Read};
};

} // namespace brackwen::testing

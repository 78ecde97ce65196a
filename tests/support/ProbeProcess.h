#pragma once

#include "tests/support/PrivateDesktop.h"

#include <QByteArray>
#include <QByteArrayList>
#include <QStringList>

#include <xcb/xcb.h>

#include <memory>
#include <optional>

namespace brackwen::testing {

// A helper program of a test, run on a private desktop, that reports what happens to it
// one line at a time on its standard output. It ends when its standard input closes.
class ProbeProcess {
public:
    ProbeProcess(const PrivateDesktop& desktop, const QString& program, const QStringList& arguments);
    ~ProbeProcess();
    ProbeProcess(const ProbeProcess&) = delete;
    ProbeProcess& operator=(const ProbeProcess&) = delete;

    // The rest of the first line (already seen or still to come) that begins with the prefix.
    std::optional<QByteArray> waitFor(const QByteArray& prefix, int milliseconds = 10000);
    // Whether a line equal to this one has been written so far (reading what is waiting).
    bool said(const QByteArray& line);
    QByteArrayList lines() const { return m_lines; }
    // Standard error so far, for failure messages.
    QByteArray errors();
    // Closes its input and waits for it to end.
    bool finish(int milliseconds = 5000);

private:
    void readAvailable();

    std::unique_ptr<QProcess> m_process;
    QByteArrayList m_lines;
};

// The window a probe names by its decimal id, as in its "window <id>" line.
xcb_window_t windowId(const QByteArray& text);

} // namespace brackwen::testing

#pragma once

#include <QString>
#include <QStringList>

namespace kestrin {

class ErrorReporter;

// Two command-line switches that try error reporting out: "--send-test-report" sends a
// trial report and waits for its delivery, "--crash" makes a trial crash a second later.
// Either ends the launch; the application then quits with a status that says whether
// the trial happened.
class ReportsTestCommands {
public:
    ReportsTestCommands() = delete;

    static constexpr auto sendSwitch = "--send-test-report";
    static constexpr auto crashSwitch = "--crash";
    static constexpr auto crashMessage = "Проверка отчёта о падении (--crash)";
    static constexpr int deliveryTimeoutSeconds = 10;

    // True when a switch was handled: the caller starts nothing else. Main thread, before
    // the event loop runs; the application quits from it.
    static bool run(const QStringList& arguments, ErrorReporter& reporter);
};

} // namespace kestrin

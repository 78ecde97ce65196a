#pragma once

namespace kestrin {

// Restarts the application: a small shell process waits for this one to end, then starts
// the same executable with the same arguments; this one quits once the waiter runs.
class AppRelaunch {
public:
    AppRelaunch() = delete;

    // When the waiter cannot be started, logs the error and the application keeps running.
    static void relaunch();

    // The waiter's script for "/bin/sh -c": $0 is the program, $1 the process to wait for,
    // $2 the number of 0.1 s polls to wait at most, the rest the program's arguments. It
    // gives up without starting anything when the process outlives the polls.
    static const char* const waiterScript;
    // 30 s: an instance that takes longer to quit is stuck, and a new one would only hand
    // its arguments to it.
    static constexpr int waiterPolls = 300;
};

} // namespace kestrin

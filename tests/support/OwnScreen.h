#pragma once

#include "tests/support/PrivateDesktop.h"

#include <QString>

#include <memory>

// Names tests, at namespace scope, that read back what the screen shows (its pixels, or a
// recording of it), as a GoogleTest filter: "OwnWindowsAsideTest.*". On the shared test
// display a window that another test opens can cover what they look at, so each gets a
// desktop of its own.
#define BRACKWEN_READS_THE_SCREEN(pattern) \
    BRACKWEN_READS_THE_SCREEN_AT(pattern, __COUNTER__)
#define BRACKWEN_READS_THE_SCREEN_AT(pattern, counter) BRACKWEN_READS_THE_SCREEN_NAMED(pattern, counter)
#define BRACKWEN_READS_THE_SCREEN_NAMED(pattern, counter) \
    [[maybe_unused]] static const bool brackwenReadsTheScreen##counter = brackwen::testing::readsTheScreen(pattern)

// Names tests that need the keyboard focus: a window of theirs active, a field holding the
// keys. On the shared display another test that activates its own window takes the focus
// from them, so they get a desktop of their own as well.
#define BRACKWEN_TAKES_THE_FOCUS(pattern) BRACKWEN_READS_THE_SCREEN(pattern)

// Names tests that move the pointer and click or drag through the X server: on the shared
// display another test's window can come up under the pointer and take the click, or be
// clicked into and fail for it.
#define BRACKWEN_MOVES_THE_POINTER(pattern) BRACKWEN_READS_THE_SCREEN(pattern)

namespace brackwen::testing {

// Registers the pattern; true.
bool readsTheScreen(const char* pattern);

// Whether a test that reads the screen is among those the GoogleTest filter selects.
bool selectionReadsTheScreen(const QByteArray& filter);

struct ScreenForTests {
    std::unique_ptr<PrivateDesktop> desktop;  // null when no selected test reads the screen
    QString failure;                          // what did not come up
};

// For the tests' main(), once GoogleTest has read its flags and before the application
// object connects: when a test that reads the screen is among the selected ones, a desktop
// for them, with DISPLAY pointing there for the application and every program started.
// (ctest runs one test per process; a run of several takes them all there.)
ScreenForTests screenForSelectedTests();

} // namespace brackwen::testing

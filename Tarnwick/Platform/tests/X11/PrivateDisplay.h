#pragma once

#include "tests/support/PrivateDesktop.h"

namespace tarnwick::testing {

// A private X server as the X11 service tests use it: a full-HD screen and no window
// manager unless asked. Tests that change the screen (its monitors, the pointer, what is
// drawn on the root) run here so that tests running beside them on the shared display do
// not see it.
class PrivateDisplay : public brackwen::testing::PrivateDesktop {
public:
    struct Options {
        QSize size{1920, 1080};
        bool windowManager = false;
        QStringList serverArguments = {};  // such as {"-extension", "MIT-SHM"}
    };

    explicit PrivateDisplay(const Options& options)
        : PrivateDesktop({options.size, false, options.windowManager, options.serverArguments})
    {
    }
};

} // namespace tarnwick::testing

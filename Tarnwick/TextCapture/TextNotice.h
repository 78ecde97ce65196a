#pragma once

#include <QString>

namespace tarnwick {

// One toast of the text capture: what it says and its symbol.
struct TextNotice {
    QString title;
    QString detail;
    QString symbol;

    // Shows it as a toast near the bottom of the screen under the mouse.
    static void show(const TextNotice& notice);

    friend bool operator==(const TextNotice&, const TextNotice&) = default;
};

} // namespace tarnwick

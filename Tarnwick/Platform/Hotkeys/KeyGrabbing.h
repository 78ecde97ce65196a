#pragma once

#include "Tarnwick/Platform/Hotkeys/Shortcut.h"

#include <QObject>

namespace tarnwick {

// Receives chosen key chords from the whole desktop, whichever window has the focus.
class KeyGrabbing : public QObject {
    Q_OBJECT

public:
    enum class GrabResult {
        grabbed,
        // Another program holds the chord.
        taken,
        // The keyboard has no key for it.
        noSuchKey,
        // There is no window system to ask.
        unavailable,
    };

    using QObject::QObject;

    // Grabbing a chord that is held already answers `grabbed` again.
    virtual GrabResult grab(const Shortcut& shortcut) = 0;
    virtual void ungrab(const Shortcut& shortcut) = 0;
    // The key that a hardware key code gives without any modifier (so that Shift+3 is
    // recorded as 3, not as the "#" it types), or Key_unknown when it is not known.
    virtual Qt::Key unmodifiedKey(quint32 nativeScanCode) const = 0;

signals:
    // On the main thread, once per press: a key held down does not repeat it.
    void pressed(const tarnwick::Shortcut& shortcut);
    // A grabbed chord had to be given up (the keyboard's layout changed and the chord could
    // not be taken again).
    void lost(const tarnwick::Shortcut& shortcut, tarnwick::KeyGrabbing::GrabResult why);
};

} // namespace tarnwick

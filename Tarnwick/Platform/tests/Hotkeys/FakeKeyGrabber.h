#pragma once

#include "Tarnwick/Platform/Hotkeys/KeyGrabbing.h"

#include <QHash>
#include <QSet>

namespace tarnwick::testing {

// Grabs whatever it is asked for, except the chords listed in `refused`; press() delivers a
// chord the way the system does: only while it is grabbed.
class FakeKeyGrabber : public KeyGrabbing {
public:
    GrabResult grab(const Shortcut& shortcut) override
    {
        if (const auto refusal = refused.constFind(shortcut); refusal != refused.cend())
            return *refusal;
        grabbed.insert(shortcut);
        return GrabResult::grabbed;
    }
    void ungrab(const Shortcut& shortcut) override { grabbed.remove(shortcut); }
    Qt::Key unmodifiedKey(quint32 nativeScanCode) const override
    {
        return unmodified.value(nativeScanCode, Qt::Key_unknown);
    }

    void press(const Shortcut& shortcut)
    {
        if (grabbed.contains(shortcut))
            emit pressed(shortcut);
    }

    QSet<Shortcut> grabbed;
    QHash<Shortcut, GrabResult> refused;
    QHash<quint32, Qt::Key> unmodified;
};

} // namespace tarnwick::testing

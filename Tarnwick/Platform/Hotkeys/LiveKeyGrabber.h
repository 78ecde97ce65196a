#pragma once

#include "Tarnwick/Platform/Hotkeys/KeyGrabbing.h"
#include "Tarnwick/Platform/Hotkeys/X11KeyMapping.h"

#include <QByteArray>
#include <QHash>

#include <memory>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

class QSocketNotifier;

namespace tarnwick {

class HeldPriority;
class KeyArrivalWatch;

// Hot keys on an X11 display: passive key grabs on the root window, on a connection of
// its own, read on the main thread. Each chord is grabbed once for every
// Caps Lock / Num Lock state, so that the locks do not stop it from firing.
class LiveKeyGrabber : public KeyGrabbing {
    Q_OBJECT

public:
    // The display named, or $DISPLAY when the name is empty.
    explicit LiveKeyGrabber(const QByteArray& displayName = {}, QObject* parent = nullptr);
    ~LiveKeyGrabber() override;

    // False when the display could not be opened: every grab then answers `unavailable`.
    bool isConnected() const { return m_connection != nullptr; }

    GrabResult grab(const Shortcut& shortcut) override;
    void ungrab(const Shortcut& shortcut) override;
    Qt::Key unmodifiedKey(quint32 nativeScanCode) const override;

    // From now on raised while a key's event waits to be read (see KeyArrivalWatch); the
    // thread's priority must outlive the grabber.
    void raiseOnArrival(HeldPriority& thread);

private:
    struct ConnectionDeleter {
        void operator()(xcb_connection_t* connection) const;
    };
    struct SymbolsDeleter {
        void operator()(xcb_key_symbols_t* symbols) const;
    };
    struct EventDeleter {
        void operator()(xcb_generic_event_t* event) const;
    };
    using Event = std::unique_ptr<xcb_generic_event_t, EventDeleter>;

    // One key the chord lives on, with the modifiers it needs (no lock states).
    struct KeyChord {
        quint8 keycode = 0;
        quint16 modifiers = 0;
        bool operator==(const KeyChord&) const = default;
    };
    struct Grab {
        std::vector<KeyChord> chords;
        // The lock states grabbed with every chord, as they were when grabbed.
        std::vector<quint16> locks;
    };

    void readModifierMasks();
    std::vector<KeyChord> chordsFor(const Shortcut& shortcut) const;
    GrabResult grabChords(const std::vector<KeyChord>& chords, const std::vector<quint16>& locks);
    void ungrabChords(const std::vector<KeyChord>& chords, const std::vector<quint16>& locks);
    void readEvents();
    Event nextEvent();
    // Events that xcb took in while waiting for a reply: the socket will not signal them.
    void readQueuedEventsSoon();
    void handle(Event event);
    void keyPressed(quint8 keycode, quint16 state);
    void keyReleased(quint8 keycode, quint32 time);
    void mappingChanged();

    std::unique_ptr<xcb_connection_t, ConnectionDeleter> m_connection;
    std::unique_ptr<xcb_key_symbols_t, SymbolsDeleter> m_symbols;
    quint32 m_root = 0;
    ModifierMasks m_masks;
    QHash<Shortcut, Grab> m_grabs;
    QSocketNotifier* m_notifier = nullptr;
    std::unique_ptr<KeyArrivalWatch> m_arrivalWatch;
    // An event read ahead to tell a held key's repeats from real presses.
    Event m_readAhead;
    bool m_readScheduled = false;
};

} // namespace tarnwick

/*
 * Grabs key chords on the X root window over a connection of its own and turns their key events
 * into pressed() signals. A shortcut becomes one or more key codes with modifier bits, each
 * grabbed once per lock state, and m_grabs keeps exactly what was requested so that it can be
 * given back. Events reach readEvents() from the socket notifier or from a queued call made after
 * requests that wait on the server. A keyboard mapping change recomputes the modifier masks and
 * takes every chord again. Without a display m_connection stays null and grab() answers
 * unavailable.
 */
#include "Tarnwick/Platform/Hotkeys/LiveKeyGrabber.h"

#include "Tarnwick/Platform/Hotkeys/KeyArrivalWatch.h"

#include "Tarnwick/Platform/System/AppLog.h"

#include <QMetaObject>
#include <QSet>
#include <QSocketNotifier>

#include <algorithm>
#include <array>
#include <cstdlib>

namespace tarnwick {

namespace {

constexpr AppLog kGrabberLog{LogCategory::app};
// The X error code a key grab gets when another client already holds that key and modifier
// combination.
constexpr quint8 kBadAccess = 10;
constexpr int kKeysymColumns = 4;

// XCB hands out replies and errors from malloc, so they must go back through free, not delete.
struct MallocFree {
    void operator()(void* pointer) const { std::free(pointer); }
};
template <typename T>
using Reply = std::unique_ptr<T, MallocFree>;

} // namespace

void LiveKeyGrabber::ConnectionDeleter::operator()(xcb_connection_t* connection) const
{
    xcb_disconnect(connection);
}

void LiveKeyGrabber::SymbolsDeleter::operator()(xcb_key_symbols_t* symbols) const
{
    xcb_key_symbols_free(symbols);
}

void LiveKeyGrabber::EventDeleter::operator()(xcb_generic_event_t* event) const
{
    std::free(event);
}

LiveKeyGrabber::LiveKeyGrabber(const QByteArray& displayName, QObject* parent) : KeyGrabbing(parent)
{
    int screenNumber = 0;
    // Held locally until a screen is found: an early return disconnects it and leaves m_connection
    // null, which the other methods take as having no display. An empty name lets XCB use the
    // DISPLAY variable.
    std::unique_ptr<xcb_connection_t, ConnectionDeleter> connection(
        xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber));
    // xcb_connect does not return null on failure; the error state is the only sign.
    if (xcb_connection_has_error(connection.get())) {
        kGrabberLog.warn(QStringLiteral("Global hot keys are off: the X display cannot be opened"));
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    // Steps to the screen the display name chose. With screenNumber 1 and two screens, rem goes
    // from 2 to 1 and the second is used; with one screen, rem reaches 0 and the check below gives
    // up.
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    if (screens.rem <= 0) {
        kGrabberLog.warn(QStringLiteral("Global hot keys are off: the X display has no screen %1").arg(screenNumber));
        return;
    }
    m_root = screens.data->root;
    m_connection = std::move(connection);
    m_symbols.reset(xcb_key_symbols_alloc(m_connection.get()));
    // Needs m_symbols, which translates the key codes of the modifier map.
    readModifierMasks();
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection.get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &LiveKeyGrabber::readEvents);
}

LiveKeyGrabber::~LiveKeyGrabber()
{
    // Before the connection closes its socket; closing it releases every grab.
    m_arrivalWatch.reset();
    // As a child it would otherwise be deleted by the QObject base, after the members and so after
    // the socket it listens on had closed.
    delete m_notifier;
}

void LiveKeyGrabber::raiseOnArrival(HeldPriority& thread)
{
    if (m_connection && !xcb_connection_has_error(m_connection.get()))
        m_arrivalWatch = std::make_unique<KeyArrivalWatch>(xcb_get_file_descriptor(m_connection.get()), thread);
}

KeyGrabbing::GrabResult LiveKeyGrabber::grab(const Shortcut& shortcut)
{
    if (!m_connection)
        return GrabResult::unavailable;
    // Answers without asking the server and keeps the first record.
    if (m_grabs.contains(shortcut))
        return GrabResult::grabbed;
    const std::vector<KeyChord> chords = chordsFor(shortcut);
    if (chords.empty())
        return GrabResult::noSuchKey;
    const std::vector<quint16> locks = lockVariants(m_masks.numLock);
    const GrabResult result = grabChords(chords, locks);
    // The lock variants are stored with the chords because the Num Lock bit may have changed by
    // the time of the release, which must name the same masks as the grab.
    if (result == GrabResult::grabbed)
        m_grabs.insert(shortcut, Grab{chords, locks});
    // Waiting for the grab's answers can pull key events off the socket into XCB's own queue,
    // where the notifier does not see them; the queued read picks them up.
    readQueuedEventsSoon();
    return result;
}

void LiveKeyGrabber::ungrab(const Shortcut& shortcut)
{
    const auto found = m_grabs.constFind(shortcut);
    // Without a connection the table is empty, so this return also keeps ungrabChords() from
    // running on a null connection.
    if (found == m_grabs.cend())
        return;
    ungrabChords(found->chords, found->locks);
    m_grabs.erase(found);
}

Qt::Key LiveKeyGrabber::unmodifiedKey(quint32 nativeScanCode) const
{
    // X key codes are 8 bits wide: without the range check the cast would turn 294 into 38 and
    // name an unrelated key. Column 0 is the symbol without modifiers.
    if (!m_symbols || nativeScanCode == 0 || nativeScanCode > 255)
        return Qt::Key_unknown;
    return keyForKeysym(xcb_key_symbols_get_keysym(m_symbols.get(), xcb_keycode_t(nativeScanCode), 0));
}

void LiveKeyGrabber::readModifierMasks()
{
    xcb_connection_t* connection = m_connection.get();
    const Reply<xcb_get_modifier_mapping_reply_t> reply(
        xcb_get_modifier_mapping_reply(connection, xcb_get_modifier_mapping(connection), nullptr));
    readQueuedEventsSoon();
    // With no answer from the server the masks fall back to their defaults rather than keeping
    // values from an earlier mapping.
    if (!reply) {
        m_masks = ModifierMasks();
        return;
    }
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(reply.get());
    // The map is flat: eight rows, one per modifier bit, each perModifier long and padded with
    // zeros. With 4 per row, the second key of modifier 4 is at 4 * 4 + 1 = 17.
    const int perModifier = reply->keycodes_per_modifier;
    std::array<std::vector<std::uint32_t>, 8> keysyms;
    for (int modifier = 0; modifier < 8; ++modifier) {
        for (int i = 0; i < perModifier; ++i) {
            const xcb_keycode_t keycode = keycodes[modifier * perModifier + i];
            if (keycode == 0)
                continue;
            for (int column = 0; column < kKeysymColumns; ++column) {
                if (const xcb_keysym_t keysym = xcb_key_symbols_get_keysym(m_symbols.get(), keycode, column))
                    keysyms[modifier].push_back(keysym);
            }
        }
    }
    m_masks = ModifierMasks::fromModifierMap(keysyms);
}

std::vector<LiveKeyGrabber::KeyChord> LiveKeyGrabber::chordsFor(const Shortcut& shortcut) const
{
    const std::uint32_t keysym = keysymForKey(shortcut.key);
    if (keysym == 0)
        return {};
    // The physical keys that carry the symbol: Alt+Shift+3 is the "3" key with Shift and
    // Alt held, whatever that key types with Shift.
    const Reply<xcb_keycode_t> keycodes(xcb_key_symbols_get_keycode(m_symbols.get(), keysym));
    const quint16 modifiers = modifierMask(shortcut.modifiers, m_masks);
    std::vector<KeyChord> chords;
    // The list ends with XCB_NO_SYMBOL, and the pointer is null when no key carries the symbol;
    // the empty result then becomes noSuchKey. A key code listed twice gives one chord.
    for (const xcb_keycode_t* keycode = keycodes.get(); keycode && *keycode != XCB_NO_SYMBOL; ++keycode) {
        const KeyChord chord{*keycode, modifiers};
        if (std::find(chords.begin(), chords.end(), chord) == chords.end())
            chords.push_back(chord);
    }
    return chords;
}

KeyGrabbing::GrabResult LiveKeyGrabber::grabChords(const std::vector<KeyChord>& chords,
                                                   const std::vector<quint16>& locks)
{
    xcb_connection_t* connection = m_connection.get();
    std::vector<xcb_void_cookie_t> cookies;
    // The server matches modifier bits exactly, so each chord is grabbed once per lock state: 2
    // chords and 4 variants make 8 requests. All are sent before any is checked, which avoids a
    // round trip for each. Asynchronous mode keeps keyboard and pointer from freezing during a
    // press.
    for (const KeyChord& chord : chords) {
        for (const quint16 lock : locks)
            cookies.push_back(xcb_grab_key_checked(connection, 0, m_root, chord.modifiers | lock, chord.keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    GrabResult result = GrabResult::grabbed;
    // Every cookie is checked, even after a failure. `taken` wins over `unavailable` in whichever
    // order the errors come, as it is the more telling answer.
    for (const xcb_void_cookie_t cookie : cookies) {
        const Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
        if (error && result != GrabResult::taken)
            result = error->error_code == kBadAccess ? GrabResult::taken : GrabResult::unavailable;
    }
    // Half a grab would fire only in some lock states: give it all back.
    if (result != GrabResult::grabbed)
        ungrabChords(chords, locks);
    return result;
}

void LiveKeyGrabber::ungrabChords(const std::vector<KeyChord>& chords, const std::vector<quint16>& locks)
{
    // Only this connection's own grabs are released; another program's stay.
    for (const KeyChord& chord : chords) {
        for (const quint16 lock : locks)
            xcb_ungrab_key(m_connection.get(), chord.keycode, m_root, chord.modifiers | lock);
    }
    // Ungrab requests have no reply to wait for, so without the flush they could sit in the output
    // buffer.
    xcb_flush(m_connection.get());
}

void LiveKeyGrabber::readQueuedEventsSoon()
{
    // One pending read serves any number of requests. It is queued so that pressed() is emitted
    // from the event loop and not from inside a caller's grab().
    if (m_readScheduled)
        return;
    m_readScheduled = true;
    QMetaObject::invokeMethod(this, &LiveKeyGrabber::readEvents, Qt::QueuedConnection);
}

LiveKeyGrabber::Event LiveKeyGrabber::nextEvent()
{
    // Moving out leaves m_readAhead empty, so the event is delivered once and before newer ones.
    if (m_readAhead)
        return std::move(m_readAhead);
    return Event(xcb_poll_for_event(m_connection.get()));
}

void LiveKeyGrabber::readEvents()
{
    // Cleared before any event is handled, so that a handler which grabs a chord can schedule
    // another read.
    m_readScheduled = false;
    if (!m_connection)
        return;
    while (Event event = nextEvent())
        handle(std::move(event));
    // Told only after the queue is drained, which keeps the main thread raised while the handlers
    // run.
    if (m_arrivalWatch)
        m_arrivalWatch->eventsRead();
    if (xcb_connection_has_error(m_connection.get()) && m_notifier->isEnabled()) {
        // A closed socket stays readable: stop listening rather than spin.
        m_notifier->setEnabled(false);
        m_arrivalWatch.reset();
        kGrabberLog.warn(QStringLiteral("Global hot keys stopped: the connection to the X display was lost"));
    }
}

void LiveKeyGrabber::handle(Event event)
{
    // The top bit marks events sent by a client and is masked off to leave the type. Errors of
    // unchecked requests arrive with type 0 and end in the default branch.
    switch (event->response_type & 0x7f) {
    case XCB_KEY_PRESS: {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
        keyPressed(press->detail, press->state);
        break;
    }
    case XCB_KEY_RELEASE: {
        const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
        keyReleased(release->detail, release->time);
        break;
    }
    case XCB_MAPPING_NOTIFY: {
        auto* notify = reinterpret_cast<xcb_mapping_notify_event_t*>(event.get());
        // Pointer button mappings do not affect keys. For the others the symbol table is refreshed
        // first, since mappingChanged() looks up key codes in it.
        if (notify->request != XCB_MAPPING_POINTER) {
            xcb_refresh_keyboard_mapping(m_symbols.get(), notify);
            mappingChanged();
        }
        break;
    }
    default:
        break;
    }
}

void LiveKeyGrabber::keyPressed(quint8 keycode, quint16 state)
{
    // Stored chords carry no lock bits, so the event's state is normalised with the current Num
    // Lock mask before comparing.
    const KeyChord pressedChord{keycode, chordState(state, m_masks.numLock)};
    for (auto grab = m_grabs.cbegin(); grab != m_grabs.cend(); ++grab) {
        const auto& chords = grab->chords;
        if (std::find(chords.begin(), chords.end(), pressedChord) != chords.end()) {
            // Handlers may grab and ungrab: keep nothing of the table across the call.
            const Shortcut shortcut = grab.key();
            emit pressed(shortcut);
            return;
        }
    }
}

void LiveKeyGrabber::keyReleased(quint8 keycode, quint32 time)
{
    // A held key repeats as a release and a press with the same time stamp: drop both.
    Event next = nextEvent();
    // A release of key 38 at time 5000 followed by its press at 5000 is a repeat, and both vanish;
    // a press at 5040 is a new one.
    if (next && (next->response_type & 0x7f) == XCB_KEY_PRESS) {
        const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(next.get());
        if (press->detail == keycode && press->time == time)
            return;
    }
    // Another event, or none, goes back for nextEvent(). The slot is free here because nextEvent()
    // empties it before reading the queue.
    m_readAhead = std::move(next);
}

void LiveKeyGrabber::mappingChanged()
{
    // Comes first because chordsFor() and lockVariants() below work from the new masks. It also
    // schedules the read for events that arrive while the grabs are checked.
    readModifierMasks();
    // `previous` keeps the old key codes for the release, and iterating over it lets handlers of
    // lost() change m_grabs.
    const QHash<Shortcut, Grab> previous = std::exchange(m_grabs, {});
    // The chords are taken again before the old keys are given back, so that they are held
    // all the while: a press in between would go to the focused window. Taking a key this
    // connection holds already only renews the grab.
    for (auto grab = previous.cbegin(); grab != previous.cend(); ++grab) {
        // The same chords may now sit on other keys or need other modifier bits.
        const std::vector<KeyChord> chords = chordsFor(grab.key());
        const std::vector<quint16> locks = lockVariants(m_masks.numLock);
        const GrabResult result = chords.empty() ? GrabResult::noSuchKey : grabChords(chords, locks);
        if (result == GrabResult::grabbed)
            m_grabs.insert(grab.key(), Grab{chords, locks});
        else
            emit lost(grab.key(), result);
    }
    // Collects the exact key and mask pairs of all current grabs, not shortcut by shortcut: if two
    // shortcuts swap keys 10 and 11, both old pairs are still in use and releasing either would
    // undo a fresh grab.
    QSet<std::pair<quint8, quint16>> held;
    for (const Grab& grab : std::as_const(m_grabs)) {
        for (const KeyChord& chord : grab.chords) {
            for (const quint16 lock : grab.locks)
                held.insert({chord.keycode, quint16(chord.modifiers | lock)});
        }
    }
    for (const Grab& grab : previous) {
        for (const KeyChord& chord : grab.chords) {
            for (const quint16 lock : grab.locks) {
                if (!held.contains({chord.keycode, quint16(chord.modifiers | lock)}))
                    xcb_ungrab_key(m_connection.get(), chord.keycode, m_root, chord.modifiers | lock);
            }
        }
    }
    xcb_flush(m_connection.get());
}

} // namespace tarnwick

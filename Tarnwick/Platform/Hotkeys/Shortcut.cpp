/*
 * Converts a key chord to and from text and decides whether it may serve as a hot key. Both text
 * forms go through keySequence(), which drops modifiers outside chordModifiers. The hash covers
 * the same two fields that operator== compares, as a QHash keyed by chords needs.
 */
#include "Tarnwick/Platform/Hotkeys/Shortcut.h"

#include "Tarnwick/Platform/Hotkeys/X11KeyMapping.h"

namespace tarnwick {

namespace {

bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Meta:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
    case Qt::Key_ScrollLock:
        return true;
    default:
        return false;
    }
}

bool isFunctionKey(Qt::Key key)
{
    return key >= Qt::Key_F1 && key <= Qt::Key_F35;
}

} // namespace

QKeySequence Shortcut::keySequence() const
{
    return QKeySequence(QKeyCombination(modifiers & chordModifiers, key));
}

bool Shortcut::isAcceptable() const
{
    if (keysymForKey(key) == 0)
        return false;
    // Shift does not count here: Shift+D is refused because it sets none of the three bits, while
    // Shift+F5 passes as a function key.
    return isFunctionKey(key) || (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}

QString Shortcut::displayText() const
{
    return keySequence().toString(QKeySequence::NativeText);
}

QString Shortcut::portableText() const
{
    return keySequence().toString(QKeySequence::PortableText);
}

std::optional<Shortcut> Shortcut::fromPortableText(const QString& text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    // "Ctrl+K, Ctrl+C" parses as two chords and empty text as none; both are refused.
    if (sequence.count() != 1)
        return std::nullopt;
    const QKeyCombination chord = sequence[0];
    const Qt::Key key = chord.key();
    if (key == Qt::Key_unknown || key == 0 || isModifierKey(key))
        return std::nullopt;
    return Shortcut{key, chord.keyboardModifiers() & chordModifiers};
}

size_t qHash(const Shortcut& shortcut, size_t seed)
{
    return qHashMulti(seed, int(shortcut.key), shortcut.modifiers.toInt());
}

} // namespace tarnwick

#pragma once

#include <QHashFunctions>
#include <QKeySequence>
#include <QString>

#include <optional>

namespace tarnwick {

// One key chord: a key (Qt::Key, letters in upper case, digits as the unshifted digit) and
// the modifiers held with it. Only Shift, Ctrl, Alt and Meta count as modifiers.
struct Shortcut {
    Qt::Key key = Qt::Key_unknown;
    Qt::KeyboardModifiers modifiers;

    static constexpr Qt::KeyboardModifiers chordModifiers =
        Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

    // Text shown to users in the desktop's style: "Alt+Shift+D".
    QString displayText() const;
    // Locale-independent text, readable by fromPortableText: "Alt+Shift+D".
    QString portableText() const;
    // None unless the text is exactly one chord with a key that is not a modifier.
    static std::optional<Shortcut> fromPortableText(const QString& text);
    QKeySequence keySequence() const;
    // Whether the chord may serve as a hot key: a key that one can grab, held with Ctrl, Alt
    // or Meta (F1-F35 may stand alone), since a plain or shifted key would be taken from
    // every program's typing. The recorder and the stored choices both go by it.
    bool isAcceptable() const;

    friend bool operator==(const Shortcut& a, const Shortcut& b)
    {
        return a.key == b.key && a.modifiers == b.modifiers;
    }
};

size_t qHash(const Shortcut& shortcut, size_t seed = 0);

} // namespace tarnwick

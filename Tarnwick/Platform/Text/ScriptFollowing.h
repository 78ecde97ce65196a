#pragma once

#include <QString>

#include <functional>

// Mends words read in the wrong script. Latin and Cyrillic share many letter shapes (A and А,
// c and с, P and Р), and an engine that reads both scripts at once sometimes writes a Russian
// word in Latin look-alikes or an English one in Cyrillic. Within a line written mostly in one
// script, a word whose letters from the other script all have look-alikes in the line's
// script is rewritten in it, when the dictionary of that script knows the result.
namespace tarnwick::ScriptFollowing {

enum class Script { latin, cyrillic, none };

// Whether a word is a word of a language written in the script.
using Dictionary = std::function<bool(Script script, const QString& word)>;

// The script of a letter; none for everything else.
Script scriptOf(QChar c);

// The script most of the line's letters are written in, when it holds at least three letters
// and at least twice as many as the other script; none otherwise.
Script dominantScript(const QString& line);

// The line with its words mended as described above.
QString mend(const QString& line, const Dictionary& isWord);

} // namespace tarnwick::ScriptFollowing

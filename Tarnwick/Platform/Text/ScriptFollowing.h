#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

// Mends words read in the wrong script. Latin and Cyrillic share many letter shapes (A and А,
// c and с, P and Р), and an engine that reads both scripts at once sometimes writes a Russian
// word in Latin look-alikes or an English one in Cyrillic. Within a line written mostly in one
// script, a word whose letters from the other script all have look-alikes in the line's
// script is rewritten in it, when the dictionary of that script knows the result (mend); in a
// Latin line such words are first read again by the Latin script's languages alone, and the
// more trustworthy reading stands (settle).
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
// The same for a line known to be written in the script.
QString mend(const QString& line, Script script, const Dictionary& isWord);

// The script a line keeps on any page: its dominant script, where its letters of that script
// are not all look-alikes of the other; none otherwise.
Script fixedScript(const QString& line);

// A word as an engine read it, with the engine's confidence (0 to 100).
struct Reading {
    QString text;
    float confidence = 0;
};

// The script each line of a page is written in: its dominant script, or the page's for a
// line of too few letters to tell (a button's "OK") and for one that could be written in the
// page's script letter for letter; none where neither tells.
QList<Script> lineScripts(const QStringList& lines);

// Whether a word read in a line written in the script is read again by the languages of
// that script alone: a Latin line's word with Cyrillic letters, or one read with less
// confidence than `unsure`. The engine that reads both scripts writes English words in
// Cyrillic look-alikes ("МАМЕ" for NAME, "-с", "е.9." for e.g.), and in monospaced print also
// goes wrong within Latin ("1$" for ls) where the English engine alone does not. The other way
// round is left to the dictionary (mend): a Latin word in a Russian line ("OK", a program's
// name) is as often written so as read so.
bool wantsSecondReading(const Reading& word, Script lineScript);
inline constexpr float unsure = 80;

// Which reading of a word in a line of the script stands, the first (by all the languages)
// or the second (by the script's alone). A first without letters of another script gives way
// to a more confident second. Otherwise the second stands unless it is empty, holds letters
// of another script or signs beyond ASCII, or is markedly less confident; the
// first respelt letter for letter in the script takes its place then, or when it is the
// second but for case (the first read the case within its line). The first stays when it is
// a word of its language (two letters or more) that the second is not, or looks like a real
// word of the other script (three letters or more, one without a look-alike) and the second
// is not about as confident.
QString settle(const Reading& first, const Reading& second, Script script, const Dictionary& isWord);

} // namespace tarnwick::ScriptFollowing

#include "Tarnwick/Platform/Text/ScriptFollowing.h"

#include <QStringList>

#include <array>
#include <optional>
#include <utility>

namespace tarnwick::ScriptFollowing {

namespace {

// Letters that look alike in both scripts, or that the engine takes for each other (m and м,
// n and п, r and г in small sans-serif text), Latin first.
constexpr std::array<std::pair<char16_t, char16_t>, 25> lookAlikes{{
    {u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'}, {u'E', u'Е'}, {u'H', u'Н'}, {u'K', u'К'}, {u'M', u'М'},
    {u'O', u'О'}, {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Y', u'У'}, {u'Ë', u'Ё'},
    {u'a', u'а'}, {u'c', u'с'}, {u'e', u'е'}, {u'k', u'к'}, {u'm', u'м'}, {u'n', u'п'}, {u'o', u'о'}, {u'p', u'р'},
    {u'r', u'г'}, {u'x', u'х'}, {u'y', u'у'}, {u'ë', u'ё'},
}};

// The letter's look-alike in the script; a null character when it has none.
QChar lookAlikeIn(Script script, QChar c)
{
    for (const auto& [latin, cyrillic] : lookAlikes) {
        if (script == Script::cyrillic && c == QChar(latin))
            return QChar(cyrillic);
        if (script == Script::latin && c == QChar(cyrillic))
            return QChar(latin);
    }
    return {};
}

// The word rewritten in the script, or nothing when one of its letters of the other script
// has no look-alike there (or none is of the other script).
std::optional<QString> inScript(const QString& word, Script script)
{
    QString result = word;
    bool changed = false;
    for (QChar& c : result) {
        const Script own = scriptOf(c);
        if (own == Script::none || own == script)
            continue;
        const QChar other = lookAlikeIn(script, c);
        if (other.isNull())
            return std::nullopt;
        c = other;
        changed = true;
    }
    if (!changed)
        return std::nullopt;
    return result;
}

// The word without the punctuation around it ("Cop," is looked up as "Cop").
QString core(const QString& word)
{
    qsizetype first = 0;
    qsizetype last = word.size();
    while (first < last && !word[first].isLetterOrNumber())
        ++first;
    while (last > first && !word[last - 1].isLetterOrNumber())
        --last;
    return word.mid(first, last - first);
}

} // namespace

Script scriptOf(QChar c)
{
    if (!c.isLetter())
        return Script::none;
    switch (c.script()) {
    case QChar::Script_Latin:
        return Script::latin;
    case QChar::Script_Cyrillic:
        return Script::cyrillic;
    default:
        return Script::none;
    }
}

Script dominantScript(const QString& line)
{
    int latin = 0;
    int cyrillic = 0;
    for (const QChar c : line) {
        const Script script = scriptOf(c);
        latin += script == Script::latin;
        cyrillic += script == Script::cyrillic;
    }
    if (latin >= 3 && latin >= 2 * cyrillic)
        return Script::latin;
    if (cyrillic >= 3 && cyrillic >= 2 * latin)
        return Script::cyrillic;
    return Script::none;
}

QString mend(const QString& line, const Dictionary& isWord)
{
    const Script script = dominantScript(line);
    if (script == Script::none)
        return line;
    QString result;
    result.reserve(line.size());
    for (qsizetype i = 0; i < line.size();) {
        if (line[i].isSpace()) {
            result += line[i++];
            continue;
        }
        qsizetype end = i;
        while (end < line.size() && !line[end].isSpace())
            ++end;
        const QString word = line.mid(i, end - i);
        const std::optional<QString> rewritten = inScript(word, script);
        result += rewritten && isWord(script, core(*rewritten)) ? *rewritten : word;
        i = end;
    }
    return result;
}

} // namespace tarnwick::ScriptFollowing

#include "Tarnwick/Platform/Text/ScriptFollowing.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

namespace tarnwick::ScriptFollowing {

namespace {

// Letters that look alike in both scripts, or that the engine takes for each other (m and м,
// n and п, r and г in small sans-serif text, g and д, u and и in monospaced print), Latin first.
constexpr std::array<std::pair<char16_t, char16_t>, 27> lookAlikes{{
    {u'A', u'А'}, {u'B', u'В'}, {u'C', u'С'}, {u'E', u'Е'}, {u'H', u'Н'}, {u'K', u'К'}, {u'M', u'М'},
    {u'O', u'О'}, {u'P', u'Р'}, {u'T', u'Т'}, {u'X', u'Х'}, {u'Y', u'У'}, {u'Ë', u'Ё'},
    {u'a', u'а'}, {u'c', u'с'}, {u'e', u'е'}, {u'g', u'д'}, {u'k', u'к'}, {u'm', u'м'}, {u'n', u'п'}, {u'o', u'о'}, {u'p', u'р'},
    {u'r', u'г'}, {u'u', u'и'}, {u'x', u'х'}, {u'y', u'у'}, {u'ë', u'ё'},
}};

// How much less confident a second reading may be than the first and still replace it: than a
// first that looks like a real word of the other script (three letters or more, one without a
// look-alike), and than any other.
constexpr float lessConfident = 10;
constexpr float muchLessConfident = 25;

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
    return mend(line, dominantScript(line), isWord);
}

QString mend(const QString& line, Script script, const Dictionary& isWord)
{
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

Script fixedScript(const QString& line)
{
    const Script own = dominantScript(line);
    if (own == Script::none)
        return own;
    return inScript(line, own == Script::latin ? Script::cyrillic : Script::latin) ? Script::none : own;
}

QList<Script> lineScripts(const QStringList& lines)
{
    const Script page = dominantScript(lines.join(QLatin1Char(' ')));
    QList<Script> scripts;
    for (const QString& line : lines) {
        const Script own = dominantScript(line);
        // A line that could be written in the page's script letter for letter ("--соТог[=МНЕМ]"
        // on a man page) is taken for it.
        const bool followsPage = own == Script::none || (page != Script::none && inScript(line, page));
        scripts.append(followsPage ? page : own);
    }
    return scripts;
}

bool wantsSecondReading(const Reading& word, Script lineScript)
{
    return lineScript == Script::latin
        && (word.confidence < unsure
            || std::any_of(word.text.begin(), word.text.end(), [](QChar c) { return scriptOf(c) == Script::cyrillic; }));
}

QString settle(const Reading& first, const Reading& second, Script script, const Dictionary& isWord)
{
    const auto count = [](const QString& text, auto&& test) { return std::count_if(text.begin(), text.end(), test); };
    const auto foreign = [script](QChar c) { return scriptOf(c) != Script::none && scriptOf(c) != script; };
    const QString firstCore = core(first.text);
    const auto foreignLetters = count(firstCore, foreign);
    // A second reading with signs beyond ASCII that the first did not see ("-с" as "-¢") read
    // the word out of its line and may be anything. One that holds fewer characters than the
    // first lost some that the first saw: alone, out of its line, a file mode's run of dashes
    // was read as nothing ("-rы-r--r--" as "rere").
    const bool usable = !second.text.isEmpty() && second.text.size() >= first.text.size()
        && count(second.text, foreign) == 0
        && count(second.text, [](QChar c) { return !c.isLetterOrNumber() && c.unicode() >= 0x80; }) == 0;
    if (foreignLetters == 0)
        return usable && second.confidence > first.confidence ? second.text : first.text;
    const Script other = script == Script::latin ? Script::cyrillic : Script::latin;
    if (foreignLetters >= 2 && isWord(other, firstCore) && !isWord(script, core(second.text)))
        return first.text;
    const std::optional<QString> respelt = inScript(first.text, script);
    // The same letters: the first reading's case stands, as it was read within the line.
    if (usable && respelt && second.text.compare(*respelt, Qt::CaseInsensitive) == 0)
        return *respelt;
    const bool unlike = count(firstCore, [&](QChar c) { return foreign(c) && lookAlikeIn(script, c).isNull(); }) > 0;
    const bool realWord = unlike && foreignLetters >= 3;
    if (usable && second.confidence + (realWord ? lessConfident : muchLessConfident) >= first.confidence)
        return second.text;
    if (respelt)
        return *respelt;
    return usable && !realWord ? second.text : first.text;
}

} // namespace tarnwick::ScriptFollowing

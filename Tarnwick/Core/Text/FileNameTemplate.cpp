/*
 * Turns a template and a capture's context into a file name, and finds a variant of a name that is
 * not taken. render looks up the token values, substitute puts them into the template, and
 * sanitize reduces the result to one bounded path component. uniqueFileName separately joins base,
 * mark and ending, and asks its callback about one candidate after another. Both paths cut text
 * between graphemes while counting encoded bytes, so no visible character is split. The functions
 * share no state.
 */
#include "Tarnwick/Core/Text/FileNameTemplate.h"

#include "Tarnwick/Core/Text/Graphemes.h"

#include <QFile>
#include <QUuid>

#include <vector>

namespace tarnwick::FileNameTemplate {

namespace {

// All fields stay 0 when the date or zone is unusable, which then renders as "0000-00-00" and
// "00.00.00".
struct Clock {
    int year = 0;
    int month = 0;
    int day = 0;
    int hour = 0;
    int minute = 0;
    int second = 0;
};

// A component that cannot be had (invalid date or zone) counts as 0.
Clock clockOf(const QDateTime& date, const QTimeZone& zone)
{
    if (!date.isValid() || !zone.isValid())
        return {};
    const QDateTime there = date.toTimeZone(zone);
    if (!there.isValid())
        return {};
    const QDate d = there.date();
    const QTime t = there.time();
    return {d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second()};
}

QString digits(int value, int width)
{
    // The width is a minimum, filled with zeros: 7 at width 2 gives "07", while 12345 at width 4
    // keeps all five digits.
    return QString::asprintf("%0*d", width, value);
}

QString timeText(const Clock& c)
{
    // Dots separate the parts because sanitize would turn colons into hyphens.
    return digits(c.hour, 2) + u'.' + digits(c.minute, 2) + u'.' + digits(c.second, 2);
}

QHash<QString, QString> tokenValues(const Context& context)
{
    const Clock local = clockOf(context.date, context.timeZone);
    const Clock utc = clockOf(context.date, QTimeZone::utc());
    // Hours 0 and 12 both show as 12, and 13 shows as 1.
    const int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
    // The keys include their braces, since substitute looks up the whole braced text, and they are
    // case-sensitive: {MM} is the month, {mm} the minute. An absent app name or window title
    // becomes empty text.
    return {
        {QStringLiteral("{date}"), digits(local.year, 4) + u'-' + digits(local.month, 2) + u'-' + digits(local.day, 2)},
        {QStringLiteral("{time}"), timeText(local)},
        {QStringLiteral("{yyyy}"), digits(local.year, 4)},
        {QStringLiteral("{MM}"), digits(local.month, 2)},
        {QStringLiteral("{dd}"), digits(local.day, 2)},
        {QStringLiteral("{HH}"), digits(local.hour, 2)},
        {QStringLiteral("{mm}"), digits(local.minute, 2)},
        {QStringLiteral("{ss}"), digits(local.second, 2)},
        {QStringLiteral("{hh}"), digits(hour12, 2)},
        {QStringLiteral("{ampm}"), local.hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM")},
        {QStringLiteral("{utc}"), timeText(utc)},
        {QStringLiteral("{n}"), QString::number(context.counter)},
        {QStringLiteral("{app}"), context.appName.value_or(QString())},
        {QStringLiteral("{window}"), context.windowTitle.value_or(QString())},
    };
}

bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    // Line feed to carriage return, next line, and the Unicode line and paragraph separators.
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// NUL, C0, DEL and C1: never wanted in a file name. A tab is white space like any other and stays.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return (u < 0x20 && u != u'\t') || (u >= 0x7F && u <= 0x9F);
}

QString withoutControls(QString text)
{
    text.removeIf(isControl);
    return text;
}

// Limits are those of the file system, so names are measured as they are handed to it.
qsizetype diskSize(const QString& text)
{
    return QFile::encodeName(text).size();
}

bool isSpaceOrDot(const QString& character)
{
    // The argument is a whole grapheme, so a dot carrying a combining mark does not match and is
    // kept.
    return character == u" " || character == u".";
}

QStringList trimmedSpacesAndDots(QStringList characters)
{
    while (!characters.isEmpty() && isSpaceOrDot(characters.constLast()))
        characters.removeLast();
    qsizetype start = 0;
    while (start < characters.size() && isSpaceOrDot(characters.at(start)))
        ++start;
    return characters.mid(start);
}

// Runs of spaces become one; leading and trailing spaces go.
QStringList collapsedSpaces(const QStringList& characters)
{
    QStringList result;
    for (const QString& character : characters) {
        // An empty result means the space is a leading one; it is dropped like a repeat.
        if (character == u" " && (result.isEmpty() || result.constLast() == u" "))
            continue;
        result.append(character);
    }
    if (!result.isEmpty() && result.constLast() == u" ")
        result.removeLast();
    return result;
}

QStringList prefixCharacters(const QStringList& characters, qsizetype maxBytes)
{
    QStringList result;
    qsizetype total = 0;
    for (const QString& character : characters) {
        // Counted before the test, so a character that would pass the limit is left out. The loop
        // stops there even if a shorter one follows, which keeps the result a true prefix; a limit
        // of 0 or less gives nothing.
        total += diskSize(character);
        if (total > maxBytes)
            break;
        result.append(character);
    }
    return result;
}

QString joined(const QStringList& characters)
{
    return characters.join(QString());
}

// base + mark + ending within the file-name limit. The base gives way first; an ending that alone
// passes the limit (an absurd suffix or extension) is cut too, but the mark stays, so that names
// counted apart still differ.
QString fitted(const QString& base, const QString& mark, const QString& ending)
{
    const QString tail = mark + ending;
    // Negative when mark and ending alone exceed the limit.
    const qsizetype room = maxNameBytes - diskSize(tail);
    if (diskSize(base) <= room)
        return base + tail;
    // Trimmed again because the cut can fall just after a space or dot: a base cut to "My shot "
    // continues as "My shot" before the tail.
    if (room >= 0)
        return joined(trimmedSpacesAndDots(graphemes(prefix(base, room)))) + tail;
    return mark + prefix(ending, maxNameBytes - diskSize(mark));
}

// "", "." and ".." name no file of their own.
bool isPlainName(const QString& name)
{
    return !name.isEmpty() && name != u"." && name != u"..";
}

// A name that would be "", "." or ".." takes the default base, beside as much of the ending as fits.
QString candidate(const QString& base, const QString& mark, const QString& ending)
{
    const QString name = fitted(base, mark, ending);
    if (isPlainName(name))
        return name;
    // Reached, for example, when base, suffix and extension are all empty: the name would be ".",
    // and becomes "Screenshot.". Shortening the ending first leaves room for the whole default
    // base.
    const QString fallback = QStringLiteral("Screenshot");
    return fitted(fallback, mark, prefix(ending, maxNameBytes - diskSize(fallback)));
}

// One plain path component: a "/" would make it a path, a control character is never wanted.
QString component(const QString& part)
{
    // Colons, spaces and dots pass through here, unlike in sanitize.
    return withoutControls(withLoneSurrogatesReplaced(part).replace(u'/', u'-'));
}

} // namespace

QString defaultTemplate()
{
    return QStringLiteral("Screenshot {date} at {time}");
}

QStringList tokens()
{
    return {
        QStringLiteral("{date}"), QStringLiteral("{time}"), QStringLiteral("{yyyy}"), QStringLiteral("{MM}"),
        QStringLiteral("{dd}"),   QStringLiteral("{HH}"),   QStringLiteral("{mm}"),   QStringLiteral("{ss}"),
        QStringLiteral("{hh}"),   QStringLiteral("{ampm}"), QStringLiteral("{utc}"),  QStringLiteral("{n}"),
        QStringLiteral("{app}"),  QStringLiteral("{window}"),
    };
}

QString render(const QString& templateText, const Context& context)
{
    // Sanitizing comes after substitution so that the values are covered too: a window title "A/B"
    // ends up as "A-B".
    return sanitize(substitute(templateText, tokenValues(context)));
}

bool usesCounter(const QString& templateText)
{
    return templateText.contains(QLatin1StringView("{n}"));
}

QString substitute(const QString& templateText, const QHash<QString, QString>& values)
{
    const QStringList characters = graphemes(templateText);
    const qsizetype count = characters.size();
    // nextClose[i]: index of the first "}" at or after i, or count.
    std::vector<qsizetype> nextClose(count + 1, count);
    for (qsizetype i = count - 1; i >= 0; --i)
        nextClose[i] = characters.at(i) == u"}" ? i : nextClose[i + 1];

    QString result;
    qsizetype i = 0;
    while (i < count) {
        if (characters.at(i) != u"{") {
            result += characters.at(i++);
            continue;
        }
        const qsizetype close = nextClose[i + 1];
        // With no "}" ahead, no later token can close either; the loop at the end copies the rest
        // as it is.
        if (close == count)
            break;
        const auto found = values.constFind(characters.mid(i, close - i + 1).join(QString()));
        if (found != values.constEnd()) {
            // The value goes straight to the result and is not scanned again, so a window title
            // containing "{n}" keeps that text.
            result += *found;
            i = close + 1;
        } else {
            // Only the brace is copied for an unknown token, so scanning resumes inside it: in
            // "{x{n}" the inner {n} is still replaced, in line with usesCounter.
            result += characters.at(i++);
        }
    }
    for (; i < count; ++i)
        result += characters.at(i);
    return result;
}

QString sanitize(const QString& name)
{
    QString text = withLoneSurrogatesReplaced(name);
    text.replace(u'/', u'-').replace(u':', u'-');
    for (QChar& c : text) {
        // Must run before withoutControls, which would delete most of these characters and join
        // the words: "a\nb" should give "a b", not "ab".
        if (isNewline(c))
            c = u' ';
    }
    text = withoutControls(text);

    QStringList characters = trimmedSpacesAndDots(collapsedSpaces(graphemes(text)));
    // The byte cut can expose a new trailing space or dot, hence the second trim. Input such as
    // "..." leaves nothing and takes the default name.
    characters = trimmedSpacesAndDots(prefixCharacters(characters, maxRenderedBytes));
    if (characters.isEmpty())
        return QStringLiteral("Screenshot");
    return joined(characters);
}

QString prefix(const QString& text, qsizetype maxBytes)
{
    return joined(prefixCharacters(graphemes(withLoneSurrogatesReplaced(text)), maxBytes));
}

QString uniqueFileName(const QString& base, const QString& suffix, const QString& ext,
                       const std::function<bool(const QString&)>& exists)
{
    const QString cleanBase = component(base);
    // The dot is added even when the extension is empty.
    const QString ending = component(suffix) + u'.' + component(ext);

    const QString first = candidate(cleanBase, QString(), ending);
    if (!exists(first))
        return first;
    // The unmarked name counts as the first, so numbering starts at 2: "Shot.png", then "Shot
    // (2).png".
    for (int n = 2; n <= 9999; ++n) {
        const QString counted = candidate(cleanBase, QStringLiteral(" (%1)").arg(n), ending);
        if (!exists(counted))
            return counted;
    }
    // Once the numbers run out, the first 8 hexadecimal digits of a random UUID serve as the mark.
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    return candidate(cleanBase, u' ' + tag, ending);
}

} // namespace tarnwick::FileNameTemplate

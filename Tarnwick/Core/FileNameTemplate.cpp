/*
 * Turns a template with brace tokens into a clean file name and finds a free variant of a name.
 * render builds the token values from the Context, substitutes them in one pass and sanitizes the
 * result. uniqueFileName works on a base name, a suffix and an extension, and puts numbered
 * candidates to the caller's predicate. Limits count UTF-8 bytes, while cuts normally fall between
 * graphemes, so a visible character is not split. Nothing is kept between calls.
 */
#include "Tarnwick/Core/FileNameTemplate.h"

#include "Tarnwick/Core/Graphemes.h"

#include <QUuid>

#include <vector>

namespace tarnwick::FileNameTemplate {

namespace {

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

// The width is a minimum: 5 at width 2 gives "05", while 12345 at width 4 keeps all five digits.
QString digits(int value, int width)
{
    return QString::asprintf("%0*d", width, value);
}

// Joined by dots because sanitize would turn each ":" into "-".
QString timeText(const Clock& c)
{
    return digits(c.hour, 2) + u'.' + digits(c.minute, 2) + u'.' + digits(c.second, 2);
}

// The keys keep their braces because substitute looks up the whole "{...}" slice. Case matters:
// "{MM}" is the month and "{mm}" the minute. A key added here belongs in tokens() as well.
QHash<QString, QString> tokenValues(const Context& context)
{
    const Clock local = clockOf(context.date, context.timeZone);
    const Clock utc = clockOf(context.date, QTimeZone::utc());
    // Hours 0 and 12 both read 12, and 13 reads 1. A date that cannot be had therefore shows "12"
    // and "AM".
    const int hour12 = local.hour % 12 == 0 ? 12 : local.hour % 12;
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

// Line feed to carriage return, next line, and the Unicode line and paragraph separators. sanitize
// tests for these before it removes controls.
bool isNewline(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x0A && u <= 0x0D) || u == 0x85 || u == 0x2028 || u == 0x2029;
}

// NUL, C0, DEL and C1: never wanted in a file name.
bool isControl(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

QString withoutControls(QString text)
{
    text.removeIf(isControl);
    return text;
}

qsizetype utf8Size(const QString& text)
{
    return text.toUtf8().size();
}

bool isSpaceOrDot(const QString& character)
{
    return character == u" " || character == u".";
}

// Works on graphemes, so a dot that carries a combining mark is another character and stays. A
// list of nothing but spaces and dots comes back empty.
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
        // An empty result is treated like a preceding space, which drops the leading ones.
        if (character == u" " && (result.isEmpty() || result.constLast() == u" "))
            continue;
        result.append(character);
    }
    if (!result.isEmpty() && result.constLast() == u" ")
        result.removeLast();
    return result;
}

// Stops at the first character that does not fit instead of trying later, shorter ones, so the
// result is a true prefix: "aéb" in 2 bytes gives "a", since "é" brings the total to 3.
QStringList prefixCharacters(const QStringList& characters, qsizetype maxBytes)
{
    QStringList result;
    qsizetype total = 0;
    for (const QString& character : characters) {
        total += utf8Size(character);
        if (total > maxBytes)
            break;
        result.append(character);
    }
    return result;
}

// Like prefix, but falls back to whole code points when even the first character does not fit
// (a huge cluster of combining marks), so that the result is never empty for a non-empty text.
QString prefixNeverEmpty(const QString& text, qsizetype maxBytes)
{
    const QString byCharacters = prefix(text, maxBytes);
    if (!byCharacters.isEmpty() || text.isEmpty())
        return byCharacters;
    QString result;
    qsizetype total = 0;
    for (qsizetype i = 0; i < text.size();) {
        // A surrogate pair is one code point and is taken whole, because half of it has no UTF-8
        // form.
        const bool pair = i + 1 < text.size() && text[i].isHighSurrogate() && text[i + 1].isLowSurrogate();
        const qsizetype length = pair ? 2 : 1;
        const QString scalar = text.mid(i, length);
        total += utf8Size(scalar);
        if (total > maxBytes)
            break;
        result += scalar;
        i += length;
    }
    return result;
}

// base + tail within the file-name limit: the base gives way first, and what is left of it
// loses the spaces and dots a cut may leave behind.
QString fitted(const QString& base, const QString& tail)
{
    if (utf8Size(base) + utf8Size(tail) <= maxNameBytes)
        return base + tail;
    const qsizetype room = maxNameBytes - utf8Size(tail);
    // The tail alone is over the limit, so no base can be kept and the joined text is cut from its
    // end. With room at exactly 0 the base vanishes and the tail stays whole.
    if (room < 0)
        return prefixNeverEmpty(base + tail, maxNameBytes);
    return trimmedSpacesAndDots(graphemes(prefix(base, room))).join(QString()) + tail;
}

// One plain path component: a "/" would make it a path, a control character is never wanted.
QString component(const QString& part)
{
    return withoutControls(QString(part).replace(u'/', u'-'));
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

// Sanitizing comes after substitution so that a "/" or a line break in an app name or window title
// is cleaned too.
QString render(const QString& templateText, const Context& context)
{
    return sanitize(substitute(templateText, tokenValues(context)));
}

bool usesCounter(const QString& templateText)
{
    return templateText.contains(QLatin1StringView("{n}"));
}

// One pass from left to right. Inserted values are not scanned again, so a window title containing
// "{n}" stays as it is. An unknown token is copied and the scan moves on by just its brace: with n
// = 7, "{x{n}" gives "{x7".
QString substitute(const QString& templateText, const QHash<QString, QString>& values)
{
    const QStringList characters = graphemes(templateText);
    const qsizetype count = characters.size();
    // nextClose[i]: index of the first "}" at or after i, or count.
    std::vector<qsizetype> nextClose(count + 1, count);
    // Filled from the back, so the main loop finds a closing brace without searching. The extra
    // last element lets i + 1 be read even when the final character is "{".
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
        // No closing brace is left, so no token can follow; the loop at the end copies the rest
        // unchanged.
        if (close == count)
            break;
        const auto found = values.constFind(characters.mid(i, close - i + 1).join(QString()));
        if (found != values.constEnd()) {
            result += *found;
            i = close + 1;
        } else {
            result += characters.at(i++);
        }
    }
    for (; i < count; ++i)
        result += characters.at(i);
    return result;
}

QString sanitize(const QString& name)
{
    QString text = name;
    text.replace(u'/', u'-').replace(u':', u'-');
    // Must run before the controls are removed: a line feed is a control itself, and "a", line
    // feed, "b" would become "ab" instead of "a b".
    for (QChar& c : text) {
        if (isNewline(c))
            c = u' ';
    }
    text = withoutControls(text);

    // Surplus spaces go before the bytes are counted, so they use up none of the limit. The second
    // trim is needed because the cut can leave a space or dot at the end.
    QStringList characters = trimmedSpacesAndDots(collapsedSpaces(graphemes(text)));
    characters = trimmedSpacesAndDots(prefixCharacters(characters, maxRenderedBytes));
    if (characters.isEmpty())
        return QStringLiteral("Screenshot");
    return characters.join(QString());
}

QString prefix(const QString& text, qsizetype maxBytes)
{
    return prefixCharacters(graphemes(text), maxBytes).join(QString());
}

// Tries the plain name, then " (2)" up to " (9999)". If all 9999 are taken, it appends the first
// eight hex digits of a random UUID. The predicate sees each candidate after shortening, exactly
// as it would be returned.
QString uniqueFileName(const QString& base, const QString& suffix, const QString& ext,
                       const std::function<bool(const QString&)>& exists)
{
    QString cleanBase = component(base);
    const QString end = component(suffix) + u'.' + component(ext);
    // "." and ".." name directories. An empty base, suffix and extension give ".", and a base of
    // "." with the other two empty gives "..".
    if (cleanBase + end == u"." || cleanBase + end == u"..")
        cleanBase = QStringLiteral("Screenshot");

    const QString first = fitted(cleanBase, end);
    if (!exists(first))
        return first;
    for (int n = 2; n <= 9999; ++n) {
        // The number belongs to the tail, so fitted shortens the base around it. Were it part of a
        // long base, the cut could remove it and make the candidates equal.
        const QString candidate = fitted(cleanBase, QStringLiteral(" (%1)").arg(n) + end);
        if (!exists(candidate))
            return candidate;
    }
    const QString tag = QUuid::createUuid().toString(QUuid::WithoutBraces).left(8).toUpper();
    return fitted(cleanBase, u' ' + tag + end);
}

} // namespace tarnwick::FileNameTemplate

/*
 * Turns Markdown release notes into a list of releases and answers queries over it. bundled()
 * picks a file by the first interface language, decodes it and hands the text to parse(), which
 * cuts it into lines and feeds them to a Parser. The Parser holds at most one open release and one
 * open section; a new header closes what was open before it, and finish() closes the last pair, so
 * it must come after the last line. The query methods return copies.
 */
#include "KestrinKit/KestrinChangelog/Changelog.h"

#include "KestrinKit/KestrinChangelog/Version.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace kestrin {

namespace {

bool isNewline(QChar c)
{
    // "\r\n" counts as two breaks; the empty line between them is ignored by Parser::line().
    switch (c.unicode()) {
    case u'\n':
    case u'\r':
    case u'\v':
    case u'\f':
    case 0x0085:
    case 0x2028:
    case 0x2029:
        return true;
    default:
        return false;
    }
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

QStringView trimmedBlanks(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isBlank(text[begin]))
        ++begin;
    while (end > begin && isBlank(text[end - 1]))
        --end;
    return text.mid(begin, end - begin);
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// The first "dddd-dd-dd" anywhere in the text.
std::optional<QString> firstDate(QStringView text)
{
    static constexpr char pattern[] = "dddd-dd-dd";
    constexpr qsizetype length = sizeof(pattern) - 1;
    for (qsizetype at = 0; at + length <= text.size(); ++at) {
        qsizetype i = 0;
        for (; i < length; ++i) {
            const QChar c = text[at + i];
            if (pattern[i] == 'd' ? !isDigit(c) : c != u'-')
                break;
        }
        if (i == length)
            return text.mid(at, length).toString();
    }
    return std::nullopt;
}

ChangelogRelease readReleaseHeader(QStringView header)
{
    QString text = header.toString();
    text.remove(u'[');
    text.remove(u']');
    QStringView candidate = text;
    // Only the first word can be the version: "[1.2.0] - 2025-03-02" becomes "1.2.0 - 2025-03-02",
    // giving version 1.2.0, while "[Unreleased]" gives none and so makes an unreleased entry.
    for (QStringView piece : QStringView(text).tokenize(u' ', Qt::SkipEmptyParts)) {
        candidate = piece;
        break;
    }
    ChangelogRelease release;
    if (Version::isVersion(candidate))
        release.version = candidate.toString();
    release.date = firstDate(text);
    return release;
}

// The parser's state between lines.
class Parser {
public:
    explicit Parser(bool english)
        : m_defaultTitle(english ? QStringLiteral("Changes") : QStringLiteral("Изменения"))
    {
    }

    void line(QStringView raw)
    {
        const QStringView line = trimmedBlanks(raw);
        if (line.startsWith(u"## ")) {
            // The section goes first, because closeSection() files its items into the release that
            // is still open; the other way round they would be dropped.
            closeSection();
            closeRelease();
            m_release = readReleaseHeader(line.mid(3));
        } else if (line.startsWith(u"### ")) {
            closeSection();
            m_section = ChangelogSection{trimmedBlanks(line.mid(4)).toString(), {}};
        } else if (line.startsWith(u"- ") || line.startsWith(u"* ")) {
            // An item before the first release header has nowhere to go and is dropped; one that
            // comes before any section header opens a section with the default title.
            if (!m_release)
                return;
            if (!m_section)
                m_section = ChangelogSection{m_defaultTitle, {}};
            m_section->items.append(trimmedBlanks(line.mid(2)).toString());
        } else if (line.isEmpty()) {
            return;
        } else if (raw.startsWith(u"  ")) {
            // Two leading spaces continue the last item. Item markers were tested on the trimmed
            // line, so an indented "- " has already become an item of its own.
            if (m_section && !m_section->items.isEmpty()) {
                QString& last = m_section->items.last();
                last += u' ';
                last += line;
            }
        }
    }

    QList<ChangelogRelease> finish()
    {
        closeSection();
        closeRelease();
        return std::move(m_finished);
    }

private:
    void closeSection()
    {
        // Emptied up front, so that each way out leaves no section open.
        std::optional<ChangelogSection> section = std::exchange(m_section, std::nullopt);
        if (!section || section->items.isEmpty() || !m_release)
            return;
        const auto earlier = m_sectionIndex.constFind(section->title);
        // Added, Fixed, Added in one release ends as two sections, with the items of the second
        // Added appended to the first.
        if (earlier != m_sectionIndex.constEnd()) {
            m_release->sections[*earlier].items += section->items;
            return;
        }
        m_sectionIndex.insert(section->title, m_release->sections.size());
        m_release->sections.append(std::move(*section));
    }

    void closeRelease()
    {
        if (m_release)
            m_finished.append(std::move(*m_release));
        // A moved-from optional still holds a value, so it is reset; the index goes too, since its
        // positions mean sections of this release only.
        m_release.reset();
        m_sectionIndex.clear();
    }

    const QString m_defaultTitle;
    QList<ChangelogRelease> m_finished;
    std::optional<ChangelogRelease> m_release;
    std::optional<ChangelogSection> m_section;
    // Where each section title of the current release is, so that a repeated one is found at once.
    QHash<QString, qsizetype> m_sectionIndex;
};

std::optional<QString> readUtf8(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8);
    QString text = decoder(bytes);
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

} // namespace

Changelog Changelog::parse(QStringView text, bool english)
{
    Parser parser(english);
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isNewline(text[i])) {
            parser.line(text.mid(start, i - start));
            start = i + 1;
        }
    }
    if (start < text.size())
        parser.line(text.mid(start));
    return Changelog{parser.finish(), english};
}

std::optional<Changelog> Changelog::bundled(const QString& folder, const QStringList& interfaceLanguages)
{
    const QDir dir(folder);
    QString path;
    if (!interfaceLanguages.isEmpty() && interfaceLanguages.first().startsWith(u"en")) {
        const QString english = dir.filePath(englishFileName);
        if (QFile::exists(english))
            path = english;
    }
    if (path.isEmpty())
        path = dir.filePath(defaultFileName);
    // If the English file exists but cannot be read, the result is none; the default file is not
    // tried.
    const std::optional<QString> text = readUtf8(path);
    if (!text)
        return std::nullopt;
    // The flag follows the file taken, not the language asked for, so a fallback to the default
    // file gets the Russian default title.
    return parse(*text, QFileInfo(path).fileName() == englishFileName);
}

QList<ChangelogRelease> Changelog::released() const
{
    QList<Release> result;
    for (const Release& release : releases) {
        if (release.isReleased())
            result.append(release);
    }
    return result;
}

std::optional<ChangelogRelease> Changelog::release(QStringView version) const
{
    for (const Release& release : releases) {
        // Compared as text: "1.2" does not find a release written "1.2.0", though releasesAfter()
        // treats the two as equal.
        if (release.version && *release.version == version)
            return release;
    }
    return std::nullopt;
}

QList<ChangelogRelease> Changelog::releasesAfter(QStringView after, QStringView upTo) const
{
    QList<Release> result;
    for (const Release& release : releases) {
        if (!release.version)
            continue;
        if (Version::compare(*release.version, after) > 0 && Version::compare(*release.version, upTo) <= 0)
            result.append(release);
    }
    return result;
}

} // namespace kestrin

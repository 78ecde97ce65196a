/*
 * Builds HTML or plain text from the same list of releases. html() puts escaped text into fixed
 * tags and passes items through inlineForm(), while text() copies them as written, Markdown
 * markers included. The two share the word for a version in the chosen language and show a dash
 * for a release without one.
 */
#include "KestrinKit/KestrinChangelog/ReleaseNotes.h"

#include <QRegularExpression>

namespace kestrin {

namespace {

QString word(bool english)
{
    return english ? QStringLiteral("Version") : QStringLiteral("Версия");
}

QString inlineForm(const QString& item)
{
    // Lazy matching ends each span at the nearest closer, so "**a** and **b**" gives two bold
    // spans rather than one long one.
    static const QRegularExpression bold(QStringLiteral("\\*\\*(.+?)\\*\\*"));
    static const QRegularExpression code(QStringLiteral("`(.+?)`"));
    // Escaping comes first; done later it would turn the tags added below into visible text. It
    // leaves stars and backticks alone, so the patterns still match.
    QString text = ReleaseNotes::escaped(item);
    text.replace(bold, QStringLiteral("<b>\\1</b>"));
    text.replace(code, QStringLiteral("<code>\\1</code>"));
    return text;
}

} // namespace

const QString& ReleaseNotes::htmlHeader()
{
    static const QString header = QStringLiteral(
        "<!doctype html><meta charset=\"utf-8\"><style>"
        "body{font:13px -apple-system,sans-serif;margin:12px;color:#222}"
        "@media(prefers-color-scheme:dark){body{color:#ddd;background:transparent}}"
        "h2{font-size:15px;margin:14px 0 4px}h3{font-size:13px;margin:10px 0 2px;color:#888}"
        "ul{margin:2px 0 0 18px;padding:0}li{margin:2px 0}</style>");
    return header;
}

QString ReleaseNotes::escaped(const QString& text)
{
    QString result = text;
    // "&" has to go first: once "<" had become "&lt;", it would be turned into "&amp;lt;".
    result.replace(u'&', QStringLiteral("&amp;"));
    result.replace(u'<', QStringLiteral("&lt;"));
    result.replace(u'>', QStringLiteral("&gt;"));
    return result;
}

QString ReleaseNotes::html(const QList<ChangelogRelease>& releases, bool english)
{
    QString html = htmlHeader();
    for (const ChangelogRelease& release : releases) {
        html += QStringLiteral("<h2>") + word(english) + u' '
            + (release.version ? escaped(*release.version) : QStringLiteral("—"));
        if (release.date)
            html += QStringLiteral(" · ") + escaped(*release.date);
        html += QStringLiteral("</h2>");
        for (const ChangelogSection& section : release.sections) {
            html += QStringLiteral("<h3>") + escaped(section.title) + QStringLiteral("</h3><ul>");
            for (const QString& item : section.items)
                html += QStringLiteral("<li>") + inlineForm(item) + QStringLiteral("</li>");
            html += QStringLiteral("</ul>");
        }
    }
    return html;
}

QString ReleaseNotes::text(const QList<ChangelogRelease>& releases, bool english)
{
    QStringList blocks;
    for (const ChangelogRelease& release : releases) {
        QStringList lines;
        QString header = word(english) + u' ' + release.version.value_or(QStringLiteral("—"));
        if (release.date)
            header += QStringLiteral(" · ") + *release.date;
        lines.append(header);
        for (const ChangelogSection& section : release.sections) {
            lines.append(section.title + u':');
            for (const QString& item : section.items)
                lines.append(QStringLiteral("• ") + item);
        }
        // Lines within a release are joined by one break and releases by an empty line, with
        // nothing after the last; an empty list gives an empty string.
        blocks.append(lines.join(u'\n'));
    }
    return blocks.join(QStringLiteral("\n\n"));
}

} // namespace kestrin

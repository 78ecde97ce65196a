// Changelogs: any text parses, and what comes out keeps the format's rules: no section
// without items, versions that are version strings, dates of the documented form. The
// check, the renderers and the inline Markdown of every item take any changelog, and the
// rich text made of an item carries no markup but our own.

#include "fuzz/support/FuzzSupport.h"

#include "KestrinKit/KestrinChangelog/Changelog.h"
#include "KestrinKit/KestrinChangelog/ChangelogCheck.h"
#include "KestrinKit/KestrinChangelog/InlineMarkdown.h"
#include "KestrinKit/KestrinChangelog/ReleaseNotes.h"
#include "KestrinKit/KestrinChangelog/Version.h"

#include <QRegularExpression>

using namespace kestrin;

namespace {

bool isDate(const QString& text)
{
    static const QRegularExpression date(QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}$"));
    return date.match(text).hasMatch();
}

// What is left of the rich text once the markup InlineMarkdown makes is taken out.
QString withoutOwnMarkup(QString html)
{
    static const QRegularExpression own(QStringLiteral("</?(b|i|s|code)>|<a href=\"[^\"<>]*\">|</a>"));
    return html.remove(own);
}

void checkChangelog(const Changelog& changelog, bool english)
{
    FUZZ_CHECK(changelog.isEnglish == english);
    for (const ChangelogRelease& release : changelog.releases) {
        FUZZ_CHECK(!release.version || Version::isVersion(*release.version));
        FUZZ_CHECK(!release.date || isDate(*release.date));
        for (const ChangelogSection& section : release.sections) {
            FUZZ_CHECK(!section.items.isEmpty());
            for (const QString& item : section.items) {
                const QString rest = withoutOwnMarkup(InlineMarkdown::toHtml(item));
                FUZZ_CHECK(!rest.contains(u'<') && !rest.contains(u'>'));
            }
        }
    }
    for (const ChangelogRelease& release : changelog.released())
        FUZZ_CHECK(release.isReleased());
    const QStringList problems = ChangelogCheck::problems(changelog);
    if (changelog.released().isEmpty())
        FUZZ_CHECK(!problems.isEmpty() && problems.first() == QStringLiteral("нет ни одной выпущенной версии"));
    FUZZ_CHECK(ReleaseNotes::html(changelog.releases, english).startsWith(ReleaseNotes::htmlHeader()));
    const QString text = ReleaseNotes::text(changelog.releases, english);
    FUZZ_CHECK(text.isEmpty() == changelog.releases.isEmpty());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
    const Changelog english = Changelog::parse(text, true);
    const Changelog other = Changelog::parse(text, false);
    checkChangelog(english, true);
    checkChangelog(other, false);
    FUZZ_CHECK(english.releases.size() == other.releases.size());
    ChangelogCheck::translationProblems(other, english);

    // Line ends do not change what a file says.
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    FUZZ_CHECK(Changelog::parse(crlf, true) == english);
    return 0;
}

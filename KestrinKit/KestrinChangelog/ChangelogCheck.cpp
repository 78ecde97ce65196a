/*
 * Checks changelogs and reports each finding as a line of Russian text; an empty list means
 * nothing was found. problems() looks at one changelog by itself, choosing the allowed section
 * titles by its language, and translationProblems() compares two of them through version-and-date
 * keys. Both work on what released() returns, so a release without a version takes part only in
 * the item count at the end of the comparison.
 */
#include "KestrinKit/KestrinChangelog/ChangelogCheck.h"

#include "KestrinKit/KestrinChangelog/Version.h"

#include <QSet>

namespace kestrin {

namespace {

// The date is part of the key, so a version dated differently in the two files shows up twice:
// once as lacking in the translation and once as superfluous.
QString key(const ChangelogRelease& release)
{
    return release.version.value_or(QString()) + QStringLiteral(" (")
        + release.date.value_or(QStringLiteral("без даты")) + QLatin1Char(')');
}

QStringList keys(const Changelog& changelog)
{
    QStringList result;
    for (const ChangelogRelease& release : changelog.released())
        result.append(key(release));
    return result;
}

qsizetype unreleasedItems(const Changelog& changelog)
{
    qsizetype count = 0;
    for (const ChangelogRelease& release : changelog.releases) {
        if (release.isReleased())
            continue;
        for (const ChangelogSection& section : release.sections)
            count += section.items.size();
    }
    return count;
}

} // namespace

const QStringList& ChangelogCheck::sectionTitles()
{
    static const QStringList titles{QStringLiteral("Добавлено"), QStringLiteral("Изменено"), QStringLiteral("Исправлено"),
                                    QStringLiteral("Удалено")};
    return titles;
}

const QStringList& ChangelogCheck::englishSectionTitles()
{
    static const QStringList titles{QStringLiteral("Added"), QStringLiteral("Changed"), QStringLiteral("Fixed"),
                                    QStringLiteral("Removed")};
    return titles;
}

QStringList ChangelogCheck::problems(const Changelog& changelog)
{
    // released() keeps only releases with a version, which is what makes the dereferences below
    // valid.
    const QList<ChangelogRelease> released = changelog.released();
    const QStringList& allowed = changelog.isEnglish ? englishSectionTitles() : sectionTitles();
    QStringList found;
    if (released.isEmpty())
        found.append(QStringLiteral("нет ни одной выпущенной версии"));
    for (qsizetype k = 0; k + 1 < released.size(); ++k) {
        const QString& higher = *released[k].version;
        const QString& next = *released[k + 1].version;
        // Equal versions count as out of order too. "1.2" above "1.2.0" is reported here, but not
        // as a repeat below, where the strings are compared exactly.
        if (Version::compare(higher, next) <= 0)
            found.append(QStringLiteral("версии не по убыванию: ") + higher + QStringLiteral(" стоит выше ") + next);
    }
    QSet<QString> seen;
    // A flag, so that any number of repeats gives one finding after the loop.
    bool repeated = false;
    for (const ChangelogRelease& release : released) {
        const QString& version = *release.version;
        if (!release.date)
            found.append(QStringLiteral("у версии ") + version + QStringLiteral(" нет даты (ГГГГ-ММ-ДД)"));
        // The parser drops sections without items, so a parsed release with no sections has no
        // items at all.
        if (release.sections.isEmpty()) {
            found.append(QStringLiteral("у версии ") + version + QStringLiteral(" нет ни одного пункта"));
        } else {
            for (const ChangelogSection& section : release.sections) {
                if (!allowed.contains(section.title))
                    found.append(QStringLiteral("у версии ") + version + QStringLiteral(" раздел «") + section.title
                                 + QStringLiteral("» — допустимы: ") + allowed.join(QStringLiteral(", ")));
            }
        }
        if (seen.contains(version))
            repeated = true;
        seen.insert(version);
    }
    if (repeated)
        found.append(QStringLiteral("одна и та же версия записана дважды"));
    return found;
}

QStringList ChangelogCheck::translationProblems(const Changelog& original, const Changelog& translation)
{
    const QStringList ours = keys(original);
    const QStringList theirs = keys(translation);
    const QSet<QString> ourSet(ours.begin(), ours.end());
    const QSet<QString> theirSet(theirs.begin(), theirs.end());
    QStringList found;
    // The lists are walked and the sets only asked, which keeps the findings in file order.
    for (const QString& k : ours) {
        if (!theirSet.contains(k))
            found.append(QStringLiteral("в английском журнале нет версии ") + k);
    }
    for (const QString& k : theirs) {
        if (!ourSet.contains(k))
            found.append(QStringLiteral("в английском журнале лишняя версия ") + k);
    }
    // Unreleased items have no key to match by, so only their numbers are compared: 3 against 2 is
    // reported, 3 against 3 with other wording is not.
    const qsizetype originalCount = unreleasedItems(original);
    const qsizetype translationCount = unreleasedItems(translation);
    if (originalCount != translationCount)
        found.append(QStringLiteral("в «Не выпущено» пунктов: ") + QString::number(originalCount)
                     + QStringLiteral(", в английском «Unreleased»: ") + QString::number(translationCount)
                     + QStringLiteral(" — перевод отстал"));
    return found;
}

} // namespace kestrin

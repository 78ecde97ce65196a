/*
 * Builds an item's id and tests a query against its texts; matches folds the query and leaves the
 * comparing to matchesFolded.
 */
#include "KestrinKit/KestrinSettingsUI/SettingsSearchItem.h"

#include "KestrinKit/KestrinSystem/SearchFolding.h"

namespace kestrin {

QString SettingsSearchItem::id() const
{
    // Section "audio" and title "Volume" give "audio|Volume".
    return section + QLatin1Char('|') + title;
}

bool SettingsSearchItem::matches(const QString& query) const
{
    return matchesFolded(SearchFolding::folded(query));
}

bool SettingsSearchItem::matchesFolded(const QString& foldedQuery) const
{
    if (SearchFolding::containsFolded(title, foldedQuery))
        return true;
    // A missing subtitle is tested as an empty string.
    if (SearchFolding::containsFolded(subtitle.value_or(QString()), foldedQuery))
        return true;
    for (const QString& keyword : keywords)
        if (SearchFolding::containsFolded(keyword, foldedQuery))
            return true;
    return false;
}

} // namespace kestrin

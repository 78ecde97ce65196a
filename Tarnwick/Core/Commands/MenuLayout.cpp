/*
 * Splits the menu entries group by group into a visible and a hidden list.
 */
#include "Tarnwick/Core/Commands/MenuLayout.h"

namespace tarnwick::MenuLayout {

Sections split(const MenuItemSet& hidden)
{
    Sections sections;
    for (const MenuGroup group : allCases<MenuGroup>()) {
        QList<MenuItem> shown;
        QList<MenuItem> more;
        for (const MenuItem item : items(group))
            (hidden.contains(item) ? more : shown).append(item);
        // With all of a group's entries hidden, `shown` gets no section for it, so section numbers
        // may not equal MenuGroup values.
        if (!shown.isEmpty())
            sections.shown.append(shown);
        if (!more.isEmpty())
            sections.more.append(more);
    }
    return sections;
}

} // namespace tarnwick::MenuLayout

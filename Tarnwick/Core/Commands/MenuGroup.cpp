/*
 * Turns a number into a menu group and collects the entries of a group by scanning all of them.
 */
#include "Tarnwick/Core/Commands/MenuGroup.h"

#include "Tarnwick/Core/Commands/MenuItem.h"

namespace tarnwick {

std::optional<MenuGroup> menuGroupFromInt(int value)
{
    // Searching the cases rejects unknown numbers: 4 gives thumbnails, 5 gives nothing.
    for (const MenuGroup group : allCases<MenuGroup>()) {
        if (int(group) == value)
            return group;
    }
    return std::nullopt;
}

QList<MenuItem> items(MenuGroup wanted)
{
    QList<MenuItem> result;
    for (const MenuItem item : allCases<MenuItem>()) {
        if (group(item) == wanted)
            result.append(item);
    }
    return result;
}

} // namespace tarnwick

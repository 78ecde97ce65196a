#pragma once

#include "Tarnwick/Core/Commands/MenuItem.h"

#include <QList>

namespace tarnwick {

// Turns the user's hidden menu entries into the sections of the status menu and of its
// "More" submenu.
namespace MenuLayout {

struct Sections {
    // Each list is one section, in MenuGroup order; empty sections are left out.
    QList<QList<MenuItem>> shown;
    QList<QList<MenuItem>> more;
    bool operator==(const Sections&) const = default;
};

// Every entry stands exactly once: in `more` when hidden, else in `shown`.
Sections split(const MenuItemSet& hidden);

} // namespace MenuLayout

} // namespace tarnwick

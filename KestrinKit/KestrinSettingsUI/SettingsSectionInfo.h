#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

namespace kestrin {

// What the kit needs to know of one section of a settings window. `key` is the section's
// identity (the application's textual description of it, such as its case name); the kit
// never interprets it.
struct SettingsSectionInfo {
    QString key;
    QString title; // sidebar row, window title, result header; searched
    QIcon symbol; // drawn white in the section's tile
    QColor tint; // the tile's fill
};

} // namespace kestrin

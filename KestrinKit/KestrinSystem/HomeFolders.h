#pragma once

#include <QString>
#include <QStringList>

namespace kestrin {

// The user's home folder and the XDG base folders below which an application keeps its
// files. Read once from the environment by current(); tests build one from plain paths.
struct HomeFolders {
    QString home;
    QString data; // $XDG_DATA_HOME, else ~/.local/share
    QString config; // $XDG_CONFIG_HOME, else ~/.config
    QString state; // $XDG_STATE_HOME, else ~/.local/state
    QString cache; // $XDG_CACHE_HOME, else ~/.cache

    static HomeFolders current();
    // The standard places below `home`, as when no XDG variable is set.
    static HomeFolders under(const QString& home);

    // The base folders in the order above, cleaned; a base that is the home folder, one of
    // its parents or not an absolute path is left out (everything below it would count as
    // an application's own).
    QStringList bases() const;

    bool operator==(const HomeFolders&) const = default;
};

} // namespace kestrin

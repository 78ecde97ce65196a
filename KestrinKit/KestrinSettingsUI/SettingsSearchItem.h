#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QWidget;

namespace kestrin {

// One searchable setting of a settings window. Found by its title, its subtitle or a
// keyword (plain words, English and Russian side by side), ignoring case and accents.
struct SettingsSearchItem {
    // Makes a fresh live control bound to the same value as the control on the page, for a
    // result row; empty when the result offers "Show" instead.
    using ControlFactory = std::function<QWidget*()>;

    QString section; // the key of the section whose page holds the setting
    QString title;
    std::optional<QString> subtitle;
    QStringList keywords;
    ControlFactory control;
    // What the control was made from besides its value (the entries of a menu); a result row
    // whose control was made from something else is made anew.
    QStringList madeFrom{};

    // The section's key, "|", the title: two settings of one section with one title share it.
    QString id() const;
    // Whether the query (not trimmed here) is in the title, the subtitle or a keyword.
    bool matches(const QString& query) const;
    // The same with the query already folded (SearchFolding), for one query over many items.
    bool matchesFolded(const QString& foldedQuery) const;
};

} // namespace kestrin

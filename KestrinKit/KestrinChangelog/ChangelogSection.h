#pragma once

#include <QString>
#include <QStringList>

namespace kestrin {

// One section of a release ("Added", "Исправлено"); its items are one-line inline Markdown.
struct ChangelogSection {
    QString title;
    QStringList items;

    bool operator==(const ChangelogSection&) const = default;
};

} // namespace kestrin

#pragma once

#include "KestrinKit/KestrinChangelog/ChangelogRelease.h"

#include <QList>
#include <QString>

namespace kestrin {

// Releases as a small HTML document (bold and inline code kept, everything else escaped)
// or as plain text, for tools and hosts that publish the changelog.
class ReleaseNotes {
public:
    ReleaseNotes() = delete;

    // The fixed head of every document: doctype, charset and the style sheet.
    static const QString& htmlHeader();
    static QString html(const QList<ChangelogRelease>& releases, bool english);
    static QString text(const QList<ChangelogRelease>& releases, bool english);
    // "&", "<" and ">" escaped; quotation marks left alone.
    static QString escaped(const QString& text);
};

} // namespace kestrin

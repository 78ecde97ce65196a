#pragma once

#include "KestrinKit/KestrinChangelog/Changelog.h"

#include <QStringList>

namespace kestrin {

// Finds what would spoil What's New in a changelog: versions out of order or repeated,
// missing dates, empty releases, section titles outside the allowed ones, and a translation
// that lags behind the default file. Each finding is one line of text.
class ChangelogCheck {
public:
    ChangelogCheck() = delete;

    static const QStringList& sectionTitles();
    static const QStringList& englishSectionTitles();

    static QStringList problems(const Changelog& changelog);
    // The default changelog first, its English translation second.
    static QStringList translationProblems(const Changelog& original, const Changelog& translation);
};

} // namespace kestrin

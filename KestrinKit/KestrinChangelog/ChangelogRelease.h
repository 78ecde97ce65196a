#pragma once

#include "KestrinKit/KestrinChangelog/ChangelogSection.h"

#include <QList>
#include <QString>

#include <optional>

namespace kestrin {

// One release of a changelog: without a version it is the unreleased one.
struct ChangelogRelease {
    std::optional<QString> version;
    // As written in the header ("2025-03-02"), not checked as a calendar date.
    std::optional<QString> date;
    // In order of first appearance; none is without items.
    QList<ChangelogSection> sections;

    bool isReleased() const { return version.has_value(); }
    QString id() const { return version.value_or(QStringLiteral("unreleased")); }

    bool operator==(const ChangelogRelease&) const = default;
};

} // namespace kestrin

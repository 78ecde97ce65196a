#pragma once

#include "KestrinKit/KestrinChangelog/ChangelogRelease.h"
#include "KestrinKit/KestrinChangelog/ChangelogSection.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

namespace kestrin {

// The release notes shipped with an application: Markdown with "## " release headers,
// "### " section headers and "- " items, newest release first. "CHANGELOG.en.md" is the
// English file, "CHANGELOG.md" the default one (Russian section titles).
struct Changelog {
    using Release = ChangelogRelease;
    using Section = ChangelogSection;

    QList<Release> releases;
    bool isEnglish = false;

    bool operator==(const Changelog&) const = default;

    static inline const QString englishFileName = QStringLiteral("CHANGELOG.en.md");
    static inline const QString defaultFileName = QStringLiteral("CHANGELOG.md");

    // The changelog in `folder` (a Qt resource folder such as ":/Quillmere/changelog")
    // for the languages the interface is shown in, most preferred first: the English file
    // when the first one is English and the file is there, else the default file. None when
    // no file can be read or it is not UTF-8.
    static std::optional<Changelog> bundled(const QString& folder, const QStringList& interfaceLanguages);
    // Any text: lines it does not understand are ignored, never an error.
    static Changelog parse(QStringView text, bool english);
    static bool isEnglishPath(QStringView path) { return path.endsWith(u".en.md"); }

    // The releases that have a version, in file order.
    QList<Release> released() const;
    // The first released release with exactly this version.
    std::optional<Release> release(QStringView version) const;
    // The released releases with after < version <= upTo, in file order.
    QList<Release> releasesAfter(QStringView after, QStringView upTo) const;
};

} // namespace kestrin

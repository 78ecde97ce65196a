#pragma once

#include <QSet>
#include <QString>

namespace tarnwick {

struct VideoFiles {
    // The extensions, in lower case, of the files the application treats as movies.
    static const QSet<QString>& fileExtensions()
    {
        static const QSet<QString> extensions {QStringLiteral("mov"), QStringLiteral("mp4"), QStringLiteral("m4v")};
        return extensions;
    }
};

} // namespace tarnwick

#pragma once

#include "Tarnwick/Core/Images/ImageFormat.h"

#include <QString>
#include <QStringList>

namespace tarnwick {

// A kind of file a panel offers: an identifier, the name the user reads and the
// extensions (lower case, without the dot; the first is the one new names get).
struct FileType {
    QString identifier;
    QString description;
    QStringList extensions;

    static FileType image(ImageFormat format);

    // "PNG image (*.png)".
    QString nameFilter() const;
    // Whether the file name ends in one of the extensions (in any case).
    bool matches(const QString& fileName) const;

    bool operator==(const FileType&) const = default;
};

} // namespace tarnwick

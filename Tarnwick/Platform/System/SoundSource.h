#pragma once

#include <QByteArray>
#include <QString>

namespace tarnwick {

// Where a sound comes from, in the sound server's terms: the name its sample is kept
// under, and the file it is read from. Without a file, the name is looked up in the
// desktop's sound theme.
struct SoundSource {
    QByteArray eventId;
    QString filePath;

    bool operator==(const SoundSource&) const = default;
};

} // namespace tarnwick

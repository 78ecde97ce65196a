#pragma once

#include "Tarnwick/Core/Settings/CaptureSound.h"
#include "Tarnwick/Platform/System/SoundSource.h"

#include <QTemporaryDir>

#include <optional>

namespace tarnwick {

// The shutter sounds as the application ships them: the two capture sounds of the
// freedesktop sound theme, and our own six from the resources. The sound server reads
// files by path, so ours are unpacked into a private folder (mode 0700) that lives as long
// as this object; a file or folder that has gone (a cleaner emptied it) is made again when
// next asked for.
class BundledSounds {
public:
    SoundSource source(CaptureSound sound);

    // ":/Tarnwick_Platform/sounds/<name>.wav", or empty for the theme's sounds.
    static QString resourcePath(CaptureSound sound);
    // The theme's event name for the sounds it provides, else "quillmere-" + the raw value.
    static QByteArray eventId(CaptureSound sound);

private:
    QString unpacked(CaptureSound sound);
    QString folder();

    std::optional<QTemporaryDir> m_folder;
};

} // namespace tarnwick

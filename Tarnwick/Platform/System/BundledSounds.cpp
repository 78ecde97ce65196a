#include "Tarnwick/Platform/System/BundledSounds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace tarnwick {

namespace {

QString folderTemplate()
{
    // The runtime directory is private to the user and emptied at logout.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    const QString base = QDir::isAbsolutePath(runtime) && QFileInfo(runtime).isDir() ? runtime : QDir::tempPath();
    return base + QStringLiteral("/quillmere-sounds-XXXXXX");
}

bool isFromTheme(CaptureSound sound)
{
    return sound == CaptureSound::screenCapture || sound == CaptureSound::shutter;
}

} // namespace

SoundSource BundledSounds::source(CaptureSound sound)
{
    return SoundSource{eventId(sound), isFromTheme(sound) ? QString() : unpacked(sound)};
}

QString BundledSounds::resourcePath(CaptureSound sound)
{
    if (isFromTheme(sound))
        return {};
    return QStringLiteral(":/Tarnwick_Platform/sounds/") + rawValue(sound) + QStringLiteral(".wav");
}

QByteArray BundledSounds::eventId(CaptureSound sound)
{
    switch (sound) {
    case CaptureSound::screenCapture:
        return "screen-capture";
    case CaptureSound::shutter:
        return "camera-shutter";
    default:
        return "quillmere-" + rawValue(sound).toLatin1();
    }
}

QString BundledSounds::folder()
{
    if (!m_folder || !m_folder->isValid() || !QFileInfo(m_folder->path()).isDir())
        m_folder.emplace(folderTemplate());
    return m_folder->isValid() ? m_folder->path() : QString();
}

QString BundledSounds::unpacked(CaptureSound sound)
{
    // Without a folder there is no file: the name alone is looked up in the sound theme,
    // which does not have it, so the sound is silent until a later try.
    const QString base = folder();
    if (base.isEmpty())
        return {};
    const QString path = base + QLatin1Char('/') + rawValue(sound) + QStringLiteral(".wav");
    if (QFileInfo::exists(path))
        return path;
    QFile resource(resourcePath(sound));
    QSaveFile file(path);
    if (resource.open(QIODevice::ReadOnly) && file.open(QIODevice::WriteOnly)) {
        file.write(resource.readAll());
        file.commit();
    }
    // When unpacking failed the path names no file: the sound stays silent until a later try.
    return path;
}

} // namespace tarnwick

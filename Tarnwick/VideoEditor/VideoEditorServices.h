#pragma once

#include "Tarnwick/SharedUI/FileType.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

class QWidget;

namespace kestrin {
class UserDefaults;
}

namespace tarnwick {

class MovieInspecting;
class MoviePlaying;
class SettingsStore;
class VideoEditing;

// What every video editor window is made with; the services outlive the editors.
struct VideoEditorServices {
    using MakePlayer = std::function<std::unique_ptr<MoviePlaying>()>;
    // A file name, a starting folder, the window the panel is a sheet on and the one type
    // offered; the chosen path, or nothing when the user cancelled.
    using SaveLocation = std::function<QCoro::Task<std::optional<QString>>(QString name, QString folder,
                                                                           QWidget* window, QList<FileType> types)>;

    VideoEditing& library;
    SettingsStore& settings;
    // Window frames ("Video Editor").
    kestrin::UserDefaults& defaults;
    MovieInspecting& inspector;
    MakePlayer makePlayer;
    SaveLocation saveLocation;
};

} // namespace tarnwick

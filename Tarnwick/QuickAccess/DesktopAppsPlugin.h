#pragma once

#include "KestrinKit/KestrinDiagnostics/PlatformError.h"
#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"
#include "Tarnwick/QuickAccess/CardDesktop.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>

namespace tarnwick {

// GIO's applications registered for a file's type ("Open With") and their launch: the module
// brackwen-apps, opened when the user first asks for them. GIO brings GObject, libmount,
// libblkid and libselinux with it, a megabyte that an application at rest never uses.
struct DesktopAppsPlugin {
    static constexpr kestrin::PluginName name{"brackwen-apps.so", "brackwen_apps_plugin", 1};

    int version;
    QList<CardDesktop::Application> (*applicationsFor)(const QString& mimeType);
    // Nothing when the application took the file.
    std::optional<kestrin::PlatformError> (*launch)(const QString& applicationId, const QUrl& file);
};

} // namespace tarnwick

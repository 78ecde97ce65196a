#pragma once

#include "KestrinKit/KestrinDiagnostics/PlatformError.h"

#include <QIcon>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <QCoro/QCoroTask>

#include <optional>

namespace tarnwick {

// What the cards ask of the desktop: the file manager, other applications, the save panel.
class CardDesktop {
public:
    struct Application {
        QString id;  // the desktop entry's id
        QString name;
        QIcon icon;
        bool operator==(const Application& other) const { return id == other.id && name == other.name; }
    };

    virtual ~CardDesktop() = default;

    // Shows the file selected in the file manager, else opens its folder; the error when
    // neither could be done.
    virtual std::optional<kestrin::PlatformError> reveal(const QUrl& file) = 0;
    // With the default application: the error when no application takes the file's type or
    // none could be started. Whether the application then shows the file is not known.
    virtual std::optional<kestrin::PlatformError> open(const QUrl& file) = 0;
    // The error when the application could not be started.
    virtual QCoro::Task<std::optional<kestrin::PlatformError>> open(QUrl file, Application application) = 0;
    // Registered for the file's type, else for pictures or movies in general.
    virtual QList<Application> applications(const std::optional<QUrl>& file, bool isMovie) = 0;
    // The user's choice, or none when cancelled. An empty list allows every type.
    virtual QCoro::Task<std::optional<QUrl>> saveLocation(QString name, QString folder, QStringList mimeTypes) = 0;
};

} // namespace tarnwick

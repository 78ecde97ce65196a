#pragma once

#include "Tarnwick/QuickAccess/CardDesktop.h"

namespace tarnwick {

// The freedesktop way: the file manager's FileManager1 interface on the session bus, GIO's
// applications registered for a MIME type, Qt's file panels.
class LiveCardDesktop final : public CardDesktop {
public:
    std::optional<kestrin::PlatformError> reveal(const QUrl& file) override;
    std::optional<kestrin::PlatformError> open(const QUrl& file) override;
    QCoro::Task<std::optional<kestrin::PlatformError>> open(QUrl file, Application application) override;
    QList<Application> applications(const std::optional<QUrl>& file, bool isMovie) override;
    QCoro::Task<std::optional<QUrl>> saveLocation(QString name, QString folder, QStringList mimeTypes) override;

    // Whether a file manager took the request; false leaves the caller to open the folder.
    static bool showItems(const QUrl& file);
    // Why reveal() failed: no file manager answered and the folder could not be opened.
    static const kestrin::PlatformError noFileManager;
    // Why open() failed: no application is registered for the file's type, or the opener
    // could not be started.
    static const kestrin::PlatformError noApplication;
    static QList<Application> applicationsFor(const QString& mimeType);
};

} // namespace tarnwick

/*
 * Connects the cards to the desktop through D-Bus, Qt and the optional GIO module. Revealing a
 * file tries the session bus first and falls back to opening the folder. The lists of applications
 * and their launch go through desktopApps(), and its callers must cope with null: listing then
 * gives nothing, launching gives an error, and plain opening skips its check.
 */
#include "Tarnwick/QuickAccess/LiveCardDesktop.h"

#include "Tarnwick/QuickAccess/DesktopAppsPlugin.h"
#include "Tarnwick/SharedUI/FilePanels.h"
#include "Tarnwick/SharedUI/FileType.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>

namespace tarnwick {

namespace {

// shared() refers to a variant; get_if gives null when it holds something other than the plugin
// pointer.
const DesktopAppsPlugin* desktopApps()
{
    const auto* plugin = std::get_if<const DesktopAppsPlugin*>(&kestrin::FeaturePlugin::shared<DesktopAppsPlugin>());
    return plugin ? *plugin : nullptr;
}

} // namespace

bool LiveCardDesktop::showItems(const QUrl& file)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString()} << QString();
    // Blocks the calling thread for at most 3000 ms. An error message, a timeout included, counts
    // as not shown, which sends reveal() to its fallback.
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

const kestrin::PlatformError LiveCardDesktop::noFileManager{QStringLiteral("FileManager1"), 0,
                                                            kestrin::PlatformError::Underlying{
                                                                QStringLiteral("QDesktopServices"), 0}};

std::optional<kestrin::PlatformError> LiveCardDesktop::reveal(const QUrl& file)
{
    // The fallback opens the containing directory, so /a/b.png opens /a without selecting the
    // file.
    if (showItems(file) || QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).path())))
        return std::nullopt;
    return noFileManager;
}

const kestrin::PlatformError LiveCardDesktop::noApplication{QStringLiteral("xdg-open"), 3, std::nullopt};

std::optional<kestrin::PlatformError> LiveCardDesktop::open(const QUrl& file)
{
    // xdg-open runs detached, so its failure for a type nothing opens is never seen here:
    // the registered applications answer that beforehand, where GIO can be asked.
    if (desktopApps() && applications(file, false).isEmpty())
        return noApplication;
    if (!QDesktopServices::openUrl(file))
        return noApplication;
    return std::nullopt;
}

QCoro::Task<std::optional<kestrin::PlatformError>> LiveCardDesktop::open(QUrl file, Application application)
{
    const DesktopAppsPlugin* apps = desktopApps();
    if (!apps)
        co_return kestrin::PlatformError{QString::fromLatin1(DesktopAppsPlugin::name.fileName), 0, std::nullopt};
    co_return apps->launch(application.id, file);
}

QList<CardDesktop::Application> LiveCardDesktop::applicationsFor(const QString& mimeType)
{
    const DesktopAppsPlugin* apps = desktopApps();
    return apps ? apps->applicationsFor(mimeType) : QList<Application>();
}

QList<CardDesktop::Application> LiveCardDesktop::applications(const std::optional<QUrl>& file, bool isMovie)
{
    QMimeDatabase types;
    // A given file decides the type by itself and isMovie is ignored, which is why open() can pass
    // false even for a video. Without a file, a movie asks for video/mp4 and anything else for
    // image/png.
    const QString type = file ? types.mimeTypeForFile(file->toLocalFile()).name()
                              : (isMovie ? QStringLiteral("video/mp4") : QStringLiteral("image/png"));
    return applicationsFor(type);
}

QCoro::Task<std::optional<QUrl>> LiveCardDesktop::saveLocation(QString name, QString folder, QStringList mimeTypes)
{
    QMimeDatabase database;
    QList<FileType> types;
    // This name hides the parameter for the length of the loop; the panel below gets the suggested
    // file name again. For image/png the entry carries a readable description and suffixes such as
    // png.
    for (const QString& name : mimeTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        types.append(FileType{type.name(), type.comment(), type.suffixes()});
    }
    auto choosing = FilePanels::saveLocation(name, folder, nullptr, types);
    const std::optional<QString> chosen = co_await choosing;
    // A panel that ends without a choice gives nullopt, not an error.
    co_return chosen ? std::optional<QUrl>(QUrl::fromLocalFile(*chosen)) : std::nullopt;
}

} // namespace tarnwick

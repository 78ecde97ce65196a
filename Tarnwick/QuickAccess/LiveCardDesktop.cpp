#include "Tarnwick/QuickAccess/LiveCardDesktop.h"

#include "Tarnwick/SharedUI/FilePanels.h"
#include "Tarnwick/SharedUI/FileType.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDesktopServices>
#include <QFileInfo>
#include <QMimeDatabase>

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <memory>

namespace tarnwick {

namespace {

template <typename T>
struct GUnref {
    void operator()(T* object) const { g_object_unref(object); }
};

struct GListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

QIcon iconOf(GAppInfo* info)
{
    GIcon* icon = g_app_info_get_icon(info);
    if (!icon || !G_IS_THEMED_ICON(icon))
        return {};
    const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
    for (; names && *names; ++names) {
        const QIcon themed = QIcon::fromTheme(QString::fromUtf8(*names));
        if (!themed.isNull())
            return themed;
    }
    return {};
}

} // namespace

bool LiveCardDesktop::showItems(const QUrl& file)
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("/org/freedesktop/FileManager1"),
        QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
    call << QStringList{file.toString()} << QString();
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    return reply.type() == QDBusMessage::ReplyMessage;
}

const kestrin::PlatformError LiveCardDesktop::noFileManager{QStringLiteral("FileManager1"), 0,
                                                            kestrin::PlatformError::Underlying{
                                                                QStringLiteral("QDesktopServices"), 0}};

std::optional<kestrin::PlatformError> LiveCardDesktop::reveal(const QUrl& file)
{
    if (showItems(file) || QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(file.toLocalFile()).path())))
        return std::nullopt;
    return noFileManager;
}

void LiveCardDesktop::open(const QUrl& file)
{
    QDesktopServices::openUrl(file);
}

QCoro::Task<std::optional<kestrin::PlatformError>> LiveCardDesktop::open(QUrl file, Application application)
{
    const QByteArray id = application.id.toUtf8();
    std::unique_ptr<GDesktopAppInfo, GUnref<GDesktopAppInfo>> info(g_desktop_app_info_new(id.constData()));
    if (!info)
        co_return kestrin::PlatformError{QStringLiteral("gio"), G_IO_ERROR_NOT_FOUND, std::nullopt};
    const QByteArray uri = file.toEncoded();
    GList uris{const_cast<char*>(uri.constData()), nullptr, nullptr};
    GError* error = nullptr;
    if (g_app_info_launch_uris(G_APP_INFO(info.get()), &uris, nullptr, &error))
        co_return std::nullopt;
    const qint64 code = error ? error->code : 0;
    if (error)
        g_error_free(error);
    co_return kestrin::PlatformError{QStringLiteral("gio"), code, std::nullopt};
}

QList<CardDesktop::Application> LiveCardDesktop::applicationsFor(const QString& mimeType)
{
    const QByteArray type = mimeType.toUtf8();
    std::unique_ptr<GList, GListFree> all(g_app_info_get_all_for_type(type.constData()));
    QList<Application> found;
    for (GList* node = all.get(); node; node = node->next) {
        auto* info = static_cast<GAppInfo*>(node->data);
        const char* id = g_app_info_get_id(info);
        found.append({QString::fromUtf8(id ? id : ""), QString::fromUtf8(g_app_info_get_display_name(info)),
                      iconOf(info)});
    }
    return found;
}

QList<CardDesktop::Application> LiveCardDesktop::applications(const std::optional<QUrl>& file, bool isMovie)
{
    QMimeDatabase types;
    const QString type = file ? types.mimeTypeForFile(file->toLocalFile()).name()
                              : (isMovie ? QStringLiteral("video/mp4") : QStringLiteral("image/png"));
    return applicationsFor(type);
}

QCoro::Task<std::optional<QUrl>> LiveCardDesktop::saveLocation(QString name, QString folder, QStringList mimeTypes)
{
    QMimeDatabase database;
    QList<FileType> types;
    for (const QString& name : mimeTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        types.append(FileType{type.name(), type.comment(), type.suffixes()});
    }
    auto choosing = FilePanels::saveLocation(name, folder, nullptr, types);
    const std::optional<QString> chosen = co_await choosing;
    co_return chosen ? std::optional<QUrl>(QUrl::fromLocalFile(*chosen)) : std::nullopt;
}

} // namespace tarnwick

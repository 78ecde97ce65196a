// GIO's side of "Open With", built into the module brackwen-apps (DesktopAppsPlugin).
#include "Tarnwick/QuickAccess/DesktopAppsPlugin.h"

#include <QIcon>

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

// GIO hands over both the list and a reference to each element, so both are released together.
struct GListFree {
    void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// Themed icon names run from most specific to fallback, and the first one the current theme has
// wins. Other kinds of icon, such as one given by a file, end as a null QIcon. The icon still
// belongs to info and is not released here.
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

QList<CardDesktop::Application> applicationsFor(const QString& mimeType)
{
    const QByteArray type = mimeType.toUtf8();
    std::unique_ptr<GList, GListFree> all(g_app_info_get_all_for_type(type.constData()));
    QList<CardDesktop::Application> found;
    for (GList* node = all.get(); node; node = node->next) {
        auto* info = static_cast<GAppInfo*>(node->data);
        const char* id = g_app_info_get_id(info);
        // These strings belong to info and go when the list is freed; fromUtf8 copies them, so the
        // result stands on its own.
        found.append({QString::fromUtf8(id ? id : ""), QString::fromUtf8(g_app_info_get_display_name(info)),
                      iconOf(info)});
    }
    return found;
}

std::optional<kestrin::PlatformError> launch(const QString& applicationId, const QUrl& file)
{
    const QByteArray id = applicationId.toUtf8();
    std::unique_ptr<GDesktopAppInfo, GUnref<GDesktopAppInfo>> info(g_desktop_app_info_new(id.constData()));
    if (!info)
        return kestrin::PlatformError{QStringLiteral("gio"), G_IO_ERROR_NOT_FOUND, std::nullopt};
    const QByteArray uri = file.toEncoded();
    // A one-element list on the stack: GIO only reads it during the call, so there is nothing to
    // free, but uri must outlive the call.
    GList uris{const_cast<char*>(uri.constData()), nullptr, nullptr};
    GError* error = nullptr;
    if (g_app_info_launch_uris(G_APP_INFO(info.get()), &uris, nullptr, &error))
        return std::nullopt;
    // The code is copied out before the error is freed; it stays 0 if no error was set.
    const qint64 code = error ? error->code : 0;
    if (error)
        g_error_free(error);
    return kestrin::PlatformError{QStringLiteral("gio"), code, std::nullopt};
}

} // namespace

} // namespace tarnwick

// C linkage keeps the symbol equal to the string in DesktopAppsPlugin::name. The table is static,
// so the caller must not free it.
extern "C" __attribute__((visibility("default"))) const void* brackwen_apps_plugin()
{
    static const tarnwick::DesktopAppsPlugin plugin{tarnwick::DesktopAppsPlugin::name.version, tarnwick::applicationsFor,
                                                    tarnwick::launch};
    return &plugin;
}

/*
 * Exports the HTTP transfer as a table of functions behind one C entry point, so the application
 * can use it without linking QtNetwork itself.
 */
#include "KestrinKit/KestrinUpdates/UpdateNetwork.h"

#include <QNetworkAccessManager>

namespace kestrin {

namespace {

QObject* makeUpdateManager(QObject* parent)
{
    return new QNetworkAccessManager(parent);
}

QCoro::Task<UpdateTransfer::Result> get(QObject& manager, QUrl url, UpdateTransfer::Limits limits)
{
    // The cast holds only for a manager made by makeUpdateManager().
    return UpdateTransfer::get(static_cast<QNetworkAccessManager&>(manager), std::move(url), limits);
}

} // namespace

} // namespace kestrin

extern "C" __attribute__((visibility("default"))) const void* brackwen_update_network()
{
    static const kestrin::UpdateNetworkPlugin plugin{kestrin::UpdateNetworkPlugin::name.version, kestrin::makeUpdateManager,
                                                     kestrin::get};
    return &plugin;
}

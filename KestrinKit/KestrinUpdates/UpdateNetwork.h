#pragma once

#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"
#include "KestrinKit/KestrinUpdates/UpdateTransfer.h"

class QObject;

namespace kestrin {

// The update checks' HTTP, over QtNetwork: the module brackwen-network, opened by the first
// check (see ReportNetworkPlugin).
struct UpdateNetworkPlugin {
    static constexpr PluginName name{"brackwen-network.so", "brackwen_update_network", 1};

    int version;
    // A network access manager for the calling thread, owned by `parent`.
    QObject* (*makeManager)(QObject* parent);
    // UpdateTransfer::get() through `manager`.
    QCoro::Task<UpdateTransfer::Result> (*get)(QObject& manager, QUrl url, UpdateTransfer::Limits limits);
};

} // namespace kestrin

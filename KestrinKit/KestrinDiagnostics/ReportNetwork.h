#pragma once

#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"

#include <QByteArray>
#include <QList>
#include <QUrl>

#include <chrono>
#include <functional>
#include <utility>

class QObject;

namespace kestrin {

// One report sent to the server.
struct ReportPost {
    QUrl url;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;
    std::chrono::milliseconds timeout{30'000};
};

// The error reports' HTTP, over QtNetwork: the module brackwen-network, opened when a report
// is first sent. QtNetwork and what it brings (Kerberos, libproxy, brotli) weigh two
// megabytes that an application at rest never uses.
struct ReportNetworkPlugin {
    static constexpr PluginName name{"brackwen-network.so", "brackwen_report_network", 1};

    int version;
    // A network access manager for the calling thread, owned by `parent`.
    QObject* (*makeManager)(QObject* parent);
    // Sends `post` through `manager` (its thread); `done` gets the HTTP status, 0 when no
    // answer came, unless `context` is gone by then.
    void (*post)(QObject& manager, const ReportPost& post, QObject* context, std::function<void(int status)> done);
};

} // namespace kestrin

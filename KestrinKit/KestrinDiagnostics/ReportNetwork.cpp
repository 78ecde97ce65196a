/*
 * Posts reports over HTTP with QtNetwork and offers this through one exported C function, which
 * returns a table of a version and two function pointers. A caller first makes a manager, then
 * passes it to each post.
 */
#include "KestrinKit/KestrinDiagnostics/ReportNetwork.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace kestrin {

namespace {

QObject* makeReportManager(QObject* parent)
{
    return new QNetworkAccessManager(parent);
}

void post(QObject& manager, const ReportPost& post, QObject* context, std::function<void(int status)> done)
{
    QNetworkRequest request(post.url);
    for (const auto& [name, value] : post.headers)
        request.setRawHeader(name, value);
    request.setTransferTimeout(int(post.timeout.count()));
    // The cast is unchecked: the manager must come from makeReportManager.
    QNetworkReply* reply = static_cast<QNetworkAccessManager&>(manager).post(request, post.body);
    QObject::connect(reply, &QNetworkReply::finished, context, [reply, done = std::move(done)] {
        reply->deleteLater();
        // Without an answer the attribute is an invalid variant, and toInt turns it into 0.
        done(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    });
}

} // namespace

} // namespace kestrin

extern "C" __attribute__((visibility("default"))) const void* brackwen_report_network()
{
    // Static, so the returned pointer stays valid after the call.
    static const kestrin::ReportNetworkPlugin plugin{kestrin::ReportNetworkPlugin::name.version, kestrin::makeReportManager,
                                                     kestrin::post};
    return &plugin;
}

#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

namespace kestrin {

// A report endpoint of the form scheme://KEY@HOST[:PORT]/PROJECT, as the report server
// hands it out. The scheme decides between HTTPS and plain HTTP.
struct Dsn {
    QString scheme;
    QString publicKey;
    QString host;
    int port = -1;
    QString pathPrefix; // the path ahead of the project, "" for the usual endpoint
    QString projectId;

    bool operator==(const Dsn&) const = default;

    // Nothing for text that lacks a key, a host or a project, or whose scheme is not http(s).
    static std::optional<Dsn> parse(const QString& text);

    // {scheme}://{host}[:port]/api/{project}/envelope/
    QUrl envelopeUrl() const;
    // The value of the X-Sentry-Auth header.
    QByteArray authHeader(const QString& clientName) const;
};

} // namespace kestrin

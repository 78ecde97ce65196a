/*
 * Splits the text of a report endpoint into its parts and builds from them the address and the
 * header value that a report is sent with.
 */
#include "KestrinKit/KestrinDiagnostics/Dsn.h"

namespace kestrin {

std::optional<Dsn> Dsn::parse(const QString& text)
{
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return std::nullopt;
    Dsn dsn;
    dsn.scheme = url.scheme().toLower();
    dsn.publicKey = url.userName();
    dsn.host = url.host();
    // -1 when none is given, which setPort() in envelopeUrl() takes as no port.
    dsn.port = url.port();
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(u'/');
    dsn.projectId = path.mid(slash + 1);
    // For /a/b/7/ the trailing slash goes, slash is 4, the project is 7 and the prefix /a/b; for
    // /7 slash is 0 and the prefix stays empty.
    dsn.pathPrefix = slash > 0 ? path.left(slash) : QString();
    if ((dsn.scheme != u"https" && dsn.scheme != u"http") || dsn.publicKey.isEmpty() || dsn.host.isEmpty()
        || dsn.projectId.isEmpty())
        return std::nullopt;
    return dsn;
}

QUrl Dsn::envelopeUrl() const
{
    QUrl url;
    url.setScheme(scheme);
    url.setHost(host);
    url.setPort(port);
    url.setPath(pathPrefix + QStringLiteral("/api/") + projectId + QStringLiteral("/envelope/"));
    return url;
}

QByteArray Dsn::authHeader(const QString& clientName) const
{
    return QByteArrayLiteral("Sentry sentry_version=7, sentry_client=") + clientName.toUtf8()
        + QByteArrayLiteral(", sentry_key=") + publicKey.toUtf8();
}

} // namespace kestrin

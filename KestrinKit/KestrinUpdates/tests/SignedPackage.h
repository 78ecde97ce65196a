/*
 * Makes the signed input the update tests feed in: a fresh key pair, detached signatures in base64
 * and an RSS document listing packages. A test signs its package bytes with SigningKey, puts the
 * result in a FeedEntry and turns the entries into XML with feedXml.
 */
#pragma once

#include "KestrinKit/KestrinUpdates/UpdateFeed.h"

#include <QByteArray>
#include <QString>

#include <sodium.h>

namespace kestrin::testing {

// A key pair of the test's own, and packages and feeds signed with it.
struct SigningKey {
    QByteArray publicKey = QByteArray(crypto_sign_PUBLICKEYBYTES, '\0');
    QByteArray secretKey = QByteArray(crypto_sign_SECRETKEYBYTES, '\0');

    SigningKey()
    {
        // sodium_init returns 1 when it had already run, so only a negative value is a failure; a
        // second SigningKey in one process is fine.
        if (sodium_init() < 0)
            abort();
        crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()), reinterpret_cast<unsigned char*>(secretKey.data()));
    }

    QString publicBase64() const { return QString::fromLatin1(publicKey.toBase64()); }

    QString sign(const QByteArray& data) const
    {
        QByteArray signature(crypto_sign_BYTES, '\0');
        crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                             reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()),
                             reinterpret_cast<const unsigned char*>(secretKey.constData()));
        return QString::fromLatin1(signature.toBase64());
    }
};

struct FeedEntry {
    QString version;
    QString url;
    QString signature;
    QString notes = QStringLiteral("Faster captures.");
    qint64 length = 0;
};

inline QByteArray feedXml(const QList<FeedEntry>& entries)
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<rss version=\"2.0\" xmlns:brackwen=\"")
        + UpdateFeed::xmlNamespace + QStringLiteral("\"><channel><title>Brackwen</title>");
    for (const FeedEntry& e : entries) {
        // The five values go in with one arg() call, so a percent sign in the notes is not taken
        // for a placeholder. CDATA lets notes carry raw markup, while the address and signature
        // are inserted unescaped and must be valid attribute text.
        xml += QStringLiteral("<item><title>Brackwen %1</title><description><![CDATA[%2]]></description>"
                              "<enclosure url=\"%3\" length=\"%4\" type=\"application/vnd.debian.binary-package\" "
                              "brackwen:version=\"%1\" brackwen:edSignature=\"%5\"/></item>")
                   .arg(e.version, e.notes, e.url, QString::number(e.length), e.signature);
    }
    xml += QStringLiteral("</channel></rss>");
    return xml.toUtf8();
}

} // namespace kestrin::testing

/*
 * Decodes base64 keys and signatures and checks Ed25519 signatures with libsodium. Sizes are
 * verified before raw pointers reach the library, which takes them without lengths.
 */
#include "KestrinKit/KestrinUpdates/UpdateSignature.h"

#include <sodium.h>

namespace kestrin {

namespace {

// Strict decoding: one foreign character or a wrong decoded size gives none.
std::optional<QByteArray> decodedBase64(const QString& text, qsizetype size)
{
    const QByteArray::FromBase64Result decoded =
        QByteArray::fromBase64Encoding(text.trimmed().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != size)
        return std::nullopt;
    return decoded.decoded;
}

bool sodiumReady()
{
    // sodium_init() returns 1 when already initialised and -1 on failure. The static runs it once,
    // also when threads race.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

std::optional<QByteArray> UpdateSignature::publicKey(const QString& base64)
{
    static_assert(keyBytes == crypto_sign_PUBLICKEYBYTES && signatureBytes == crypto_sign_BYTES);
    return decodedBase64(base64, keyBytes);
}

bool UpdateSignature::verify(QByteArrayView data, const QString& signature, const QByteArray& key)
{
    const std::optional<QByteArray> raw = decodedBase64(signature, signatureBytes);
    // Anything malformed counts as not signed.
    if (!raw || key.size() != keyBytes || !sodiumReady())
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(raw->constData()),
                                       reinterpret_cast<const unsigned char*>(data.data()), quint64(data.size()),
                                       reinterpret_cast<const unsigned char*>(key.constData()))
        == 0;
}

} // namespace kestrin

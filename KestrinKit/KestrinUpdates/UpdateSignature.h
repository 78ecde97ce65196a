#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace kestrin {

// Ed25519 signatures of update packages (libsodium).
class UpdateSignature {
public:
    UpdateSignature() = delete;

    static constexpr int keyBytes = 32;
    static constexpr int signatureBytes = 64;

    // The raw key from its base64 text; none unless it is exactly 32 bytes.
    static std::optional<QByteArray> publicKey(const QString& base64);
    // Whether `signature` (base64 of 64 bytes) signs `data` under the key.
    static bool verify(QByteArrayView data, const QString& signature, const QByteArray& key);
};

} // namespace kestrin

/*
 * Checks the decoding of the base64 public key and the verification of a package's signature,
 * using key pairs made afresh for each run. Each refusal differs from an accepted call in one
 * respect, so it shows which input caused it.
 */
#include "KestrinKit/KestrinUpdates/UpdateSignature.h"

#include "SignedPackage.h"

#include <gtest/gtest.h>

namespace kestrin {
namespace {

TEST(UpdateSignature, AcceptsOnlyA32ByteKey)
{
    const testing::SigningKey key;
    EXPECT_EQ(UpdateSignature::publicKey(key.publicBase64()), key.publicKey);
    // Lengths just beside 32 bytes and a 64-byte value are refused. The last case is a valid key
    // with stray characters appended, which a lenient base64 decoder would skip and accept.
    const QString cases[] = {
        QString(),
        QString::fromLatin1(QByteArray(31, 'k').toBase64()),
        QString::fromLatin1(QByteArray(33, 'k').toBase64()),
        QString::fromLatin1(QByteArray(64, 'k').toBase64()),
        QStringLiteral("not base64 at all!"),
        key.publicBase64() + QStringLiteral("@@"),
    };
    for (const QString& text : cases)
        EXPECT_FALSE(UpdateSignature::publicKey(text)) << text.toStdString();
}

TEST(UpdateSignature, VerifiesOnlyTheSignedBytesUnderTheRightKey)
{
    const testing::SigningKey key;
    const testing::SigningKey other;
    const QByteArray package("the package's bytes");
    const QString signature = key.sign(package);
    EXPECT_TRUE(UpdateSignature::verify(package, signature, key.publicKey));

    QByteArray changed = package;
    changed[3] = 'X';
    EXPECT_FALSE(UpdateSignature::verify(changed, signature, key.publicKey));
    EXPECT_FALSE(UpdateSignature::verify(package, signature, other.publicKey));
    EXPECT_FALSE(UpdateSignature::verify(package, other.sign(package), key.publicKey));
    // Twenty base64 characters decode to 15 bytes, short of the 64 a signature has; a truncated
    // signature or key must give false.
    EXPECT_FALSE(UpdateSignature::verify(package, signature.left(20), key.publicKey));
    EXPECT_FALSE(UpdateSignature::verify(package, QString(), key.publicKey));
    EXPECT_FALSE(UpdateSignature::verify(package, signature, key.publicKey.left(31)));
}

} // namespace
} // namespace kestrin

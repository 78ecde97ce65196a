/*
 * Checks that Dsn::parse turns an endpoint text into a key and an envelope address, and refuses
 * texts that lack a part. A table drives the parsing; a second test reads the header line built
 * from a parsed value.
 */
#include "KestrinKit/KestrinDiagnostics/Dsn.h"

#include <gtest/gtest.h>

using namespace kestrin;

TEST(DsnTests, ParsesEndpointsAndBuildsTheEnvelopeAddress)
{
    struct Case {
        const char* text;
        const char* envelopeUrl; // nullptr: not an endpoint
        const char* key;
    };
    // The last path segment is the project, and whatever precedes it stays in front of "api":
    // /base/path/9/ gives /base/path/api/9/envelope/. Outer white space and a trailing slash do
    // not count.
    const Case cases[] = {
        {"https://abc123@reports.example.org/42", "https://reports.example.org/api/42/envelope/", "abc123"},
        {"  https://abc123@reports.example.org/42\n", "https://reports.example.org/api/42/envelope/", "abc123"},
        {"http://k@127.0.0.1:8123/7", "http://127.0.0.1:8123/api/7/envelope/", "k"},
        {"https://k@host.example/base/path/9/", "https://host.example/base/path/api/9/envelope/", "k"},
        {"https://reports.example.org/42", nullptr, nullptr},       // no key
        {"https://k@reports.example.org/", nullptr, nullptr},       // no project
        {"ftp://k@reports.example.org/42", nullptr, nullptr},       // not http(s)
        {"not an endpoint", nullptr, nullptr},
        {"", nullptr, nullptr},
    };
    for (const Case& c : cases) {
        const auto dsn = Dsn::parse(QString::fromUtf8(c.text));
        // Stops at the first mismatch, so an empty result below is an expected refusal and can be
        // skipped.
        ASSERT_EQ(dsn.has_value(), c.envelopeUrl != nullptr) << c.text;
        if (!dsn)
            continue;
        EXPECT_EQ(dsn->envelopeUrl().toString(), QString::fromUtf8(c.envelopeUrl)) << c.text;
        EXPECT_EQ(dsn->publicKey, QString::fromUtf8(c.key)) << c.text;
    }
}

TEST(DsnTests, AuthHeaderNamesKeyAndClient)
{
    const auto dsn = Dsn::parse(QStringLiteral("https://abc123@reports.example.org/42"));
    ASSERT_TRUE(dsn);
    EXPECT_EQ(dsn->authHeader(QStringLiteral("kestrin.native/1.0")),
              QByteArray("Sentry sentry_version=7, sentry_client=kestrin.native/1.0, sentry_key=abc123"));
}

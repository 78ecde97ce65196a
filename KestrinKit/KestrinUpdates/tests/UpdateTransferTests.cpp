/*
 * Runs UpdateTransfer against a local server and checks both what it fetches and how it gives up.
 * The fixture's get() starts the collect() coroutine and spins the event loop until a result is
 * stored, which lets the tests read as plain sequential code. Each bad route is paired with the
 * error kind it must end in. Address rules are also tested on their own, without any network.
 */
#include "KestrinKit/KestrinUpdates/UpdateTransfer.h"

#include "LoopbackFeedServer.h"
#include "tests/support/RunUntil.h"

#include <QNetworkAccessManager>

#include <gtest/gtest.h>

#include <optional>

namespace kestrin {
namespace {

using Route = testing::LoopbackFeedServer::Route;
using namespace std::chrono_literals;

TEST(UpdateTransfer, AllowsHttpsAndPlainHttpOnlyToThisMachine)
{
    const std::pair<const char*, bool> cases[] = {
        {"https://updates.example.org/feed.xml", true}, {"http://127.0.0.1:8080/feed", true},
        {"http://[::1]/feed", true},                    {"http://localhost/feed", true},
        {"http://updates.example.org/feed.xml", false}, {"http://10.0.0.1/feed", false},
        {"ftp://example.org/feed", false},              {"file:///etc/passwd", false},
        {"https://", false},                            {"feed.xml", false},
    };
    for (const auto& [url, allowed] : cases)
        EXPECT_EQ(UpdateTransfer::isAllowed(QUrl(QString::fromLatin1(url))), allowed) << url;
}

// The address and limits are taken by value because the coroutine suspends and may outlive the
// caller's temporaries. The network manager and the output are pointers, which must stay valid
// until the transfer ends.
QCoro::Task<> collect(QNetworkAccessManager* network, QUrl url, UpdateTransfer::Limits limits,
                      std::optional<UpdateTransfer::Result>* out)
{
    auto getting = UpdateTransfer::get(*network, std::move(url), limits);
    *out = co_await getting;
}

class Transfers : public ::testing::Test {
protected:
    UpdateTransfer::Result get(const QString& url, UpdateTransfer::Limits limits)
    {
        std::optional<UpdateTransfer::Result> result;
        [[maybe_unused]] auto task = collect(&network, QUrl(url), limits, &result);
        // The transfer needs a running event loop, so the wait processes events instead of
        // blocking. After 30 seconds without an answer the test fails and gets an empty result.
        EXPECT_TRUE(brackwen::testing::runUntil([&] { return result.has_value(); }, 30'000)) << "no answer from " << url.toStdString();
        return result.value_or(UpdateTransfer::Result{});
    }

    // A short stall timeout only where the server stalls: a busy machine may take that long
    // to answer.
    static UpdateTransfer::Limits limits(qint64 maxBytes = 1 << 20, std::chrono::milliseconds stall = 20s)
    {
        return {.maxBytes = maxBytes, .stallTimeout = stall, .totalTimeout = 60s, .maxRedirects = 3};
    }

    // Declared before the network manager, so it is destroyed after it and outlives the client's
    // connections.
    testing::LoopbackFeedServer server;
    QNetworkAccessManager network;
};

TEST_F(Transfers, GetsTheBodyAndFollowsASafeRedirect)
{
    server.serve(QStringLiteral("/feed"), {.body = "feed bytes"});
    server.serve(QStringLiteral("/moved"), {.kind = Route::Kind::redirect, .location = server.url(QStringLiteral("/feed")).toLatin1()});
    const UpdateTransfer::Result direct = get(server.url(QStringLiteral("/feed")), limits());
    EXPECT_FALSE(direct.error);
    EXPECT_EQ(direct.body, "feed bytes");
    const UpdateTransfer::Result moved = get(server.url(QStringLiteral("/moved")), limits());
    EXPECT_FALSE(moved.error);
    EXPECT_EQ(moved.body, "feed bytes");
}

TEST_F(Transfers, EndsEveryBadTransferWithItsError)
{
    server.serve(QStringLiteral("/stall"), {.kind = Route::Kind::stall});
    server.serve(QStringLiteral("/insecure"), {.kind = Route::Kind::redirect, .location = "http://updates.example.org/feed"});
    // The two paths redirect to each other and never reach a body, so the limit of 3 redirects has
    // to end the transfer.
    server.serve(QStringLiteral("/loop"), {.kind = Route::Kind::redirect, .location = server.url(QStringLiteral("/loop-back")).toLatin1()});
    server.serve(QStringLiteral("/loop-back"), {.kind = Route::Kind::redirect, .location = server.url(QStringLiteral("/loop")).toLatin1()});
    server.serve(QStringLiteral("/big"), {.body = QByteArray(4096, 'x')});
    // Without a declared length the client can only notice the excess by counting what arrives;
    // /big covers the case where the length is announced.
    server.serve(QStringLiteral("/endless"), {.kind = Route::Kind::endless, .declareLength = false, .endlessBytes = qint64(100) << 20});
    const std::pair<const char*, UpdateError::Kind> cases[] = {
        {"/stall", UpdateError::Kind::timedOut},
        {"/insecure", UpdateError::Kind::insecureAddress},
        {"/loop", UpdateError::Kind::tooManyRedirects},
        {"/big", UpdateError::Kind::tooLarge},
        {"/endless", UpdateError::Kind::tooLarge},
        {"/missing", UpdateError::Kind::network},
    };
    for (const auto& [path, kind] : cases) {
        const bool stalls = kind == UpdateError::Kind::timedOut;
        // The 1024-byte limit lies below the 4096 bytes of /big. Only the stalled route gets the
        // 300 ms timeout, so a slow machine does not turn the other errors into timedOut.
        const UpdateTransfer::Result result = get(server.url(QString::fromLatin1(path)), limits(1024, stalls ? 300ms : 20s));
        ASSERT_TRUE(result.error) << path;
        EXPECT_EQ(result.error->kind, kind) << path << ": " << result.error->describe().toStdString();
        // A failed transfer must not hand over the part of the body it had already received.
        EXPECT_TRUE(result.body.isEmpty()) << path;
    }
    // The endless feed was cut off long before its end.
    EXPECT_LT(server.streamedBytes(), qint64(20) << 20);
}

TEST_F(Transfers, RefusesPlainHttpToAnotherMachineWithoutConnecting)
{
    const UpdateTransfer::Result result = get(QStringLiteral("http://updates.example.org/feed.xml"), limits());
    ASSERT_TRUE(result.error);
    // The kind must name the address as the cause, not a failed connection.
    EXPECT_EQ(result.error->kind, UpdateError::Kind::insecureAddress);
}

} // namespace
} // namespace kestrin

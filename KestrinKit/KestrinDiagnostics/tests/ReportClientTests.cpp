/*
 * Drives a ReportClient against the loopback server and checks both ends: what arrived over HTTP
 * and which files stay in the queue folder. A test typically starts a client, captures messages
 * and calls flush(), whose result tells whether everything was delivered, then reads the server's
 * envelopes. Stopping the server or changing its status brings about the failure cases. The
 * fixture gives each test a fresh folder and server, and options() ties the client to both.
 */
#include "KestrinKit/KestrinDiagnostics/ReportClient.h"

#include "LoopbackReportServer.h"

#include "KestrinKit/KestrinDiagnostics/Envelope.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include <thread>

using namespace kestrin;
using namespace kestrin::testing;
using namespace std::chrono_literals;

namespace {

class ReportClientTest : public ::testing::Test {
protected:
    // Crash capture and the hang watch are off by default, since tests block the main thread in
    // flush() and a watch could add events they don't expect. The hang tests set a time-out on
    // their copy.
    ReportOptions options() const
    {
        ReportOptions options;
        options.dsn = server.dsn();
        options.environment = QStringLiteral("development");
        options.release = QStringLiteral("com.example.test@1.0+5");
        options.queueFolder = dir.filePath(QStringLiteral("queue"));
        options.captureCrashes = false;
        options.hangTimeout.reset();
        return options;
    }

    // A folder that doesn't exist counts as 0 too, so a zero alone doesn't show that anything was
    // ever queued.
    int queuedFiles() const
    {
        return int(QDir(dir.filePath(QStringLiteral("queue"))).entryList(QDir::Files).size());
    }

    static EventScope scopeWithMessage(QStringList fingerprint)
    {
        EventScope scope;
        scope.fingerprint = std::move(fingerprint);
        return scope;
    }

    // Both members outlive the client, which is a local of each test body and so is gone before
    // the folder is removed and the server shut down.
    QTemporaryDir dir;
    LoopbackReportServer server;
};

} // namespace

// The chip tag, the mac context and the breadcrumb are set on the client, the rest on the scope of
// one message. The event must carry both sets side by side, with neither replacing the other.
TEST_F(ReportClientTest, DeliversAnEnvelopeWithEventScopeGlobalScopeAndAttachment)
{
    auto client = ReportClient::start(options());
    ASSERT_TRUE(client);
    client->setTag(QStringLiteral("chip"), QStringLiteral("Test CPU"));
    client->setContext(QStringLiteral("mac"), QJsonObject{{QStringLiteral("ram_gb"), QStringLiteral("16")}});
    client->addBreadcrumb({QDateTime::currentDateTimeUtc(), ReportLevel::warning, QStringLiteral("log"), QStringLiteral("earlier")});

    EventScope scope;
    scope.level = ReportLevel::warning;
    // The fingerprint is given apart from the text and must arrive as it stands, although the
    // message itself says "Copied 3 of 4".
    scope.fingerprint = {QStringLiteral("Module/File.cpp:12"), QStringLiteral("Copied # of #")};
    scope.tags.insert(QStringLiteral("where"), QStringLiteral("Module/File.cpp:12"));
    scope.contexts.insert(QStringLiteral("details"), QJsonObject{{QStringLiteral("file"), QStringLiteral("a.png")}});
    scope.attachment = ReportAttachment{QStringLiteral("brackwen.log"), QStringLiteral("text/plain"), "line one\nline two\n"};
    const auto id = client->captureMessage(QStringLiteral("Copied 3 of 4"), scope);
    ASSERT_TRUE(id);
    ASSERT_TRUE(client->flush(10s));

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, QByteArray("POST"));
    EXPECT_EQ(requests[0].path, QByteArray("/api/42/envelope/"));
    EXPECT_TRUE(requests[0].headers.value("x-sentry-auth").contains("sentry_key=testkey"));
    const auto envelope = ReceivedEnvelope::parse(requests[0].body);
    ASSERT_TRUE(envelope) << requests[0].body.constData();
    // One id appears in three places: the return value of captureMessage(), the envelope header
    // and the event itself.
    EXPECT_EQ(envelope->header.value(QStringLiteral("event_id")).toString(), *id);

    const QJsonObject event = envelope->event();
    EXPECT_EQ(event.value(QStringLiteral("event_id")).toString(), *id);
    EXPECT_EQ(event[QStringLiteral("message")][QStringLiteral("formatted")].toString(), QStringLiteral("Copied 3 of 4"));
    EXPECT_EQ(event[QStringLiteral("level")].toString(), QStringLiteral("warning"));
    EXPECT_EQ(event[QStringLiteral("fingerprint")].toArray(),
              QJsonArray({QStringLiteral("Module/File.cpp:12"), QStringLiteral("Copied # of #")}));
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("where")].toString(), QStringLiteral("Module/File.cpp:12"));
    EXPECT_EQ(event[QStringLiteral("tags")][QStringLiteral("chip")].toString(), QStringLiteral("Test CPU"));
    EXPECT_EQ(event[QStringLiteral("contexts")][QStringLiteral("mac")][QStringLiteral("ram_gb")].toString(), QStringLiteral("16"));
    EXPECT_EQ(event[QStringLiteral("contexts")][QStringLiteral("details")][QStringLiteral("file")].toString(), QStringLiteral("a.png"));
    EXPECT_EQ(event[QStringLiteral("environment")].toString(), QStringLiteral("development"));
    EXPECT_EQ(event[QStringLiteral("release")].toString(), QStringLiteral("com.example.test@1.0+5"));
    const QJsonArray crumbs = event[QStringLiteral("breadcrumbs")][QStringLiteral("values")].toArray();
    // Exactly one, so the captured message must not show up as a breadcrumb of its own event.
    ASSERT_EQ(crumbs.size(), 1);
    EXPECT_EQ(crumbs[0][QStringLiteral("message")].toString(), QStringLiteral("earlier"));
    EXPECT_EQ(crumbs[0][QStringLiteral("level")].toString(), QStringLiteral("warning"));

    const auto attachment = envelope->attachment();
    ASSERT_TRUE(attachment);
    EXPECT_EQ(attachment->header[QStringLiteral("filename")].toString(), QStringLiteral("brackwen.log"));
    EXPECT_EQ(attachment->header[QStringLiteral("content_type")].toString(), QStringLiteral("text/plain"));
    // The newlines inside and at the end of the payload show that the client states the length in
    // bytes correctly; a wrong count would shift or cut the text.
    EXPECT_EQ(attachment->payload, QByteArray("line one\nline two\n"));
    EXPECT_EQ(queuedFiles(), 0);
}

TEST_F(ReportClientTest, KeepsTheLatestBreadcrumbsThroughItsFilter)
{
    ReportOptions withFilter = options();
    withFilter.beforeBreadcrumb = [](Breadcrumb crumb) {
        crumb.message = crumb.message.toUpper();
        return crumb;
    };
    auto client = ReportClient::start(withFilter);
    // Of 160 breadcrumbs the newest 150 stay, so the first one left is number 160 - 150 + 1 = 11.
    // The capitals show that the filter's return value is what gets stored.
    for (int i = 1; i <= 160; ++i)
        client->addBreadcrumb({QDateTime::currentDateTimeUtc(), ReportLevel::info, QStringLiteral("log"), QStringLiteral("line %1").arg(i)});
    client->captureMessage(QStringLiteral("m"), {});
    ASSERT_TRUE(client->flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    const QJsonArray crumbs = envelopes[0].event()[QStringLiteral("breadcrumbs")][QStringLiteral("values")].toArray();
    ASSERT_EQ(crumbs.size(), 150);
    EXPECT_EQ(crumbs.first()[QStringLiteral("message")].toString(), QStringLiteral("LINE 11"));
    EXPECT_EQ(crumbs.last()[QStringLiteral("message")].toString(), QStringLiteral("LINE 160"));
}

TEST_F(ReportClientTest, QueueSurvivesADownServerAndDeliversInOrderOnceItIsUp)
{
    // Stopped before the client starts, so no early attempt can get through and both reports have
    // to wait on disk.
    server.stop();
    auto client = ReportClient::start(options());
    client->captureMessage(QStringLiteral("first"), {});
    client->captureMessage(QStringLiteral("second"), {});
    EXPECT_FALSE(client->flush(10s)) << "nothing can be delivered while the server is down";
    EXPECT_EQ(queuedFiles(), 2);

    // The same client must recover on its own: the next flush() tries the waiting files again, and
    // the order of capture has to hold.
    server.resume();
    EXPECT_TRUE(client->flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 2u);
    EXPECT_EQ(envelopes[0].event()[QStringLiteral("message")][QStringLiteral("formatted")].toString(), QStringLiteral("first"));
    EXPECT_EQ(envelopes[1].event()[QStringLiteral("message")][QStringLiteral("formatted")].toString(), QStringLiteral("second"));
    EXPECT_EQ(queuedFiles(), 0);
}

TEST_F(ReportClientTest, WhatOneLaunchCouldNotSendTheNextOneSends)
{
    server.stop();
    ReportOptions small = options();
    // With room for 5, reports 1 and 2 of the 7 give way and 3 to 7 stay, which is why "report 3"
    // comes first at the end.
    small.maxQueuedItems = 5;
    {
        // The inner block ends the first client before the second starts, so only the files in the
        // folder can carry the reports over.
        auto client = ReportClient::start(small);
        for (int i = 1; i <= 7; ++i)
            client->captureMessage(QStringLiteral("report %1").arg(i), {});
        client->flush(5s);
    }
    EXPECT_EQ(queuedFiles(), 5) << "beyond the limit the oldest are dropped";

    server.resume();
    auto next = ReportClient::start(small);
    // This client captures nothing itself; all that it delivers was left by the one before.
    ASSERT_TRUE(next->flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 5u);
    EXPECT_EQ(envelopes.front().event()[QStringLiteral("message")][QStringLiteral("formatted")].toString(), QStringLiteral("report 3"));
}

TEST_F(ReportClientTest, ServerFaultsKeepTheEnvelopeRefusalsDropIt)
{
    auto client = ReportClient::start(options());
    // The server records neither the 503 nor the 400 attempts, so the number of queued files is
    // what tells the two outcomes apart.
    server.setStatus(503);
    client->captureMessage(QStringLiteral("busy"), {});
    EXPECT_FALSE(client->flush(10s));
    EXPECT_EQ(queuedFiles(), 1);

    server.setStatus(400);
    // False here means that something was not delivered, not that something is still waiting: the
    // queue is empty afterwards.
    EXPECT_FALSE(client->flush(10s)) << "a refused envelope is not delivered";
    EXPECT_EQ(queuedFiles(), 0) << "and it is not tried again";
}

TEST_F(ReportClientTest, EventFilterCanChangeOrDropAnEvent)
{
    ReportOptions filtered = options();
    // Returning nothing drops the event, and captureMessage() then gives no id. Otherwise the
    // returned event is sent in place of the original, so "keep me" arrives as "changed".
    filtered.beforeSend = [](ReportEvent event) -> std::optional<ReportEvent> {
        if (event.message == QStringLiteral("drop me"))
            return std::nullopt;
        event.message = QStringLiteral("changed");
        return event;
    };
    auto client = ReportClient::start(filtered);
    EXPECT_FALSE(client->captureMessage(QStringLiteral("drop me"), {}));
    EXPECT_TRUE(client->captureMessage(QStringLiteral("keep me"), {}));
    ASSERT_TRUE(client->flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u);
    EXPECT_EQ(envelopes[0].event()[QStringLiteral("message")][QStringLiteral("formatted")].toString(), QStringLiteral("changed"));
}

TEST_F(ReportClientTest, MainLoopSilentPastTheTimeoutSendsOneAppHangEvent)
{
    ReportOptions watched = options();
    watched.hangTimeout = 200ms;
    auto client = ReportClient::start(watched);
    // Seven and a half time-outs long, so a watch that reported once per time-out would send
    // several events instead of one.
    std::this_thread::sleep_for(1500ms); // the main loop runs no events meanwhile
    ASSERT_TRUE(client->flush(10s));
    const auto envelopes = server.envelopes();
    ASSERT_EQ(envelopes.size(), 1u) << "one hang is told once";
    const QJsonObject exception =
        envelopes[0].event()[QStringLiteral("exception")][QStringLiteral("values")].toArray().first().toObject();
    EXPECT_EQ(exception[QStringLiteral("mechanism")][QStringLiteral("type")].toString(), QStringLiteral("AppHang"));
    // The text states the configured time-out, not the 1500 ms that the silence really lasted.
    EXPECT_EQ(exception[QStringLiteral("value")].toString(), QStringLiteral("App hanging for at least 200 ms."));
}

TEST_F(ReportClientTest, DamagedQueueFilesAreNeverSentAndHoldUpNothing)
{
    const QString folder = dir.filePath(QStringLiteral("queue"));
    ASSERT_TRUE(QDir().mkpath(folder));
    // A real envelope is the basis for two of the damaged files, so they look right at the start
    // and fail only further on.
    ReportEvent event = ReportEvent::make(ReportLevel::error);
    event.message = QStringLiteral("cut short");
    const QByteArray whole = Envelope(event).bytes();
    struct Damaged {
        const char* name; // sorts ahead of the client's own files
        QByteArray bytes;
    };
    // Four kinds of damage: no bytes at all, a line that isn't JSON, an envelope without its last
    // 10 bytes, and a header line without items. The last would pass ReceivedEnvelope::parse(),
    // which accepts zero items, so the client has to be stricter than the test's own parser.
    const Damaged damaged[] = {
        {"0-empty.envelope", {}},
        {"1-garbage.envelope", "not an envelope\n"},
        {"2-cut.envelope", whole.left(whole.size() - 10)},
        {"3-header-only.envelope", whole.left(whole.indexOf('\n') + 1)},
    };
    for (const Damaged& d : damaged) {
        QFile file(QDir(folder).filePath(QLatin1String(d.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << d.name;
        file.write(d.bytes);
    }

    // Started after the files are written, so the client meets them as leftovers that come before
    // its own report.
    auto client = ReportClient::start(options());
    client->captureMessage(QStringLiteral("kept"), {});
    ASSERT_TRUE(client->flush(10s));
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u) << "only the real report is posted";
    const auto envelope = ReceivedEnvelope::parse(requests[0].body);
    ASSERT_TRUE(envelope);
    EXPECT_EQ(envelope->event()[QStringLiteral("message")][QStringLiteral("formatted")].toString(), QStringLiteral("kept"));
    // The damaged files must be deleted as well as skipped, or they would be looked at again on
    // every later pass.
    EXPECT_EQ(queuedFiles(), 0);
}

TEST_F(ReportClientTest, AModalDialogWaitingForTheUserIsNoHang)
{
    ReportOptions watched = options();
    watched.hangTimeout = 200ms;
    // Declared outside the timer's callback, so that the client made there lives on through exec()
    // and the checks after it.
    std::unique_ptr<ReportClient> client;
    QMessageBox box(QMessageBox::Question, QStringLiteral("Brackwen"), QStringLiteral("Waiting"), QMessageBox::Ok);
    // The watch starts once the dialog is on screen and waits: making and showing a process's
    // first window may well take longer than the time-out on a busy machine.
    QTimer watchWhenShown;
    watchWhenShown.setInterval(10ms);
    QObject::connect(&watchWhenShown, &QTimer::timeout, &box, [&] {
        // There is no window handle until the native window is made, and an existing window may
        // not be on screen yet. Both cases wait for the next tick 10 ms later.
        if (!box.windowHandle() || !box.windowHandle()->isExposed())
            return;
        // Stopped first, so that a later tick can't replace the client and set a second timer to
        // close the dialog.
        watchWhenShown.stop();
        client = ReportClient::start(watched);
        QTimer::singleShot(1500ms, &box, [&box] { box.accept(); });
    });
    watchWhenShown.start();
    box.exec(); // far longer than the time-out, with the main loop running inside the dialog
    ASSERT_TRUE(client);
    ASSERT_TRUE(client->flush(10s));
    // The hang event would be the only thing to send, as nothing is captured here.
    EXPECT_TRUE(server.requests().empty());
}

TEST(ReportClientStartTests, RefusesAnUnreadableEndpoint)
{
    ReportOptions options;
    // Unlike the address from server.dsn(), this one has no key in front of the host, and start()
    // must answer with no client.
    options.dsn = QStringLiteral("https://reports.example.org/42");
    options.hangTimeout.reset();
    EXPECT_FALSE(ReportClient::start(options));
}

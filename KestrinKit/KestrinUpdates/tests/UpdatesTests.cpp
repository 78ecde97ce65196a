/*
 * Runs the update check end to end against an HTTP server on the loopback interface. The fixture
 * publishes a feed and a signed package there, points an Updates object at them, and gives it a
 * presenter that records outcomes instead of showing windows. A test starts the object, triggers a
 * check or lets an automatic one run, waits on the event loop until an outcome is recorded, and
 * then reads the presenter's lists, the server's request counts, the download folder or the
 * captured log. start() has to succeed before a check can run. The last test needs no server: it
 * feeds fixed dates to the delay calculation alone.
 */
#include "KestrinKit/KestrinUpdates/Updates.h"

#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "KestrinKit/KestrinUpdates/AutomaticCheckSchedule.h"
#include "KestrinKit/KestrinUpdates/UpdatePresenting.h"
#include "LoopbackFeedServer.h"
#include "SignedPackage.h"
#include "tests/support/CapturedLog.h"
#include "tests/support/RunUntil.h"

#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <tuple>

namespace kestrin {
namespace {

using namespace std::chrono_literals;
using brackwen::testing::runUntil;
using testing::FeedEntry;
using testing::feedXml;
using Route = testing::LoopbackFeedServer::Route;

// Keeps each outcome in a list of its own, so a test can tell which kind arrived and how often.
// The last two arguments of offer() are dropped; tests take the package's path from the offer
// itself.
class FakePresenter final : public UpdatePresenting {
public:
    void showUpToDate(const QString& currentVersion) override { upToDate.append(currentVersion); }
    void showFailure(const UpdateError& error) override { failures.append(error); }
    void offer(const UpdateOffer& offer, const QString&, std::function<void()>) override { offers.append(offer); }

    // Counts outcomes of all three kinds, so a wait also ends when the wrong kind arrives and the
    // assertions after it can say what happened. Nothing empties the lists during a test, so the
    // number only grows.
    int shown() const { return int(upToDate.size() + failures.size() + offers.size()); }

    QStringList upToDate;
    QList<UpdateError> failures;
    QList<UpdateOffer> offers;
};

// googletest builds a new fixture for each test, so feed routes, stored defaults and downloaded
// files do not carry over. Within one test they do, which matters where a test loops over cases.
class UpdateChecks : public ::testing::Test {
protected:
    void SetUp() override
    {
        server.serve(QStringLiteral("/brackwen_1.2.deb"), {.body = package});
        publish(key.sign(package));
    }

    // Replaces the whole feed with a single entry and leaves the package route alone. The declared
    // size is the package's real one, so a wrong signature is the only thing amiss when a test
    // passes one.
    void publish(const QString& signature, const QString& version = QStringLiteral("1.2"))
    {
        server.serve(QStringLiteral("/feed.xml"),
                     {.body = feedXml({{version, server.url(QStringLiteral("/brackwen_1.2.deb")), signature,
                                        QStringLiteral("Faster captures."), package.size()}})});
    }

    // A short stall timeout only for a server that stalls: a busy machine may take that long.
    UpdatesConfiguration configuration(std::chrono::milliseconds stall = 20s) const
    {
        // These settings lead to an offer by default: version 1.1 is older than the published 1.2,
        // and the public key belongs to the key that signs in SetUp(). A test changes the one
        // field it is about.
        UpdatesConfiguration c;
        c.feedURL = server.url(QStringLiteral("/feed.xml"));
        c.publicKey = key.publicBase64();
        c.currentVersion = QStringLiteral("1.1");
        // downloaded() lists this same path, so the two must change together.
        c.downloadFolder = QDir(downloads.path()).filePath(QStringLiteral("Updates"));
        c.firstCheckDelay = 0ms;
        // The feed may take 1 MiB (1 << 20 = 1,048,576 bytes) and the package 8 MiB. The test
        // package of 48,000 bytes stays far below that, while the endless feed runs into the first
        // limit.
        c.feedLimits = {.maxBytes = 1 << 20, .stallTimeout = stall, .totalTimeout = 60s};
        c.packageLimits = {.maxBytes = 8 << 20, .stallTimeout = stall, .totalTimeout = 60s};
        return c;
    }

    std::unique_ptr<Updates> make(UpdatesConfiguration c, Updates::Hooks hooks = {})
    {
        // The hook is filled in only if the test brought none. It reads the fixture's flag each
        // time it is asked, so a test can raise the flag after the object is built.
        if (!hooks.isUninstalling)
            hooks.isUninstalling = [this] { return uninstalling; };
        // The object works on the fixture's own defaults and presenter, so a test can read both
        // afterwards. Tests keep the result in a local variable, which goes before the fixture
        // does.
        return std::make_unique<Updates>(std::move(c), defaults, presenter, std::move(hooks));
    }

    // Waiting for isChecking() to turn false is not enough, since it is also false before a check
    // begins; an outcome beyond shownBefore must have arrived too. For a second check in the same
    // test, pass the number already shown, or the earlier outcome would end the wait at once. The
    // limit is 30 seconds.
    bool finished(Updates& updates, int shownBefore = 0)
    {
        return runUntil([&] { return !updates.isChecking() && presenter.shown() > shownBefore; }, 30'000);
    }

    QStringList downloaded() const
    {
        // A folder that was never created gives an empty list as well, so "nothing downloaded"
        // holds whether or not the check got as far as making it.
        return QDir(QDir(downloads.path()).filePath(QStringLiteral("Updates"))).entryList(QDir::Files);
    }

    testing::SigningKey key;
    testing::LoopbackFeedServer server;
    QTemporaryDir downloads;
    // Must stay below downloads: members are initialized in the order of declaration, and this
    // path is built from that folder.
    UserDefaults defaults{QDir(downloads.path()).filePath(QStringLiteral("defaults.json"))};
    FakePresenter presenter;
    bool uninstalling = false;
    // 24 bytes repeated 2000 times give 48,000. The content need not be an installable package,
    // because the tests compare only its bytes, size and signature.
    const QByteArray package = QByteArray("!<arch>\ndebian-binary   ").repeated(2000);
};

TEST_F(UpdateChecks, AValidSignatureOffersTheVerifiedPackage)
{
    CapturedLog log;
    auto updates = make(configuration());
    ASSERT_TRUE(updates->start());
    updates->checkForUpdates();
    ASSERT_TRUE(finished(*updates));
    // An ASSERT rather than an EXPECT, because first() on the next line needs a list that is not
    // empty.
    ASSERT_EQ(presenter.offers.size(), 1);
    const UpdateOffer& offer = presenter.offers.first();
    EXPECT_EQ(offer.item.version, QStringLiteral("1.2"));
    EXPECT_EQ(offer.item.notes, QStringLiteral("Faster captures."));
    QFile file(offer.packagePath);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), package);
    EXPECT_EQ(QFileInfo(offer.packagePath).fileName(), QStringLiteral("brackwen_1.2.deb"));
    // In QFile's permission flags 0x0070 holds the group's bits and 0x0007 everyone else's. The
    // mask leaves out the owner's bits, so only access by others fails the check.
    EXPECT_EQ(QFile::permissions(QFileInfo(offer.packagePath).path()) & 0x0077, 0) << "the folder is the user's alone";
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO Обновления: показываю версию 1.2")));
}

TEST_F(UpdateChecks, AUserCheckShowsItsResultWhenThereIsNoUpdate)
{
    UpdatesConfiguration c = configuration();
    // Compared with the feed's 1.2, the trailing zero must make no difference. The presenter still
    // gets the text as configured, "1.2.0".
    c.currentVersion = QStringLiteral("1.2.0");
    auto updates = make(c);
    ASSERT_TRUE(updates->start());
    updates->checkForUpdates();
    ASSERT_TRUE(finished(*updates));
    EXPECT_EQ(presenter.upToDate, QStringList{QStringLiteral("1.2.0")});
    EXPECT_TRUE(presenter.offers.isEmpty());
    EXPECT_EQ(server.requests(QStringLiteral("/brackwen_1.2.deb")), 0) << "an older version is not downloaded";
}

TEST_F(UpdateChecks, EveryFailureEndsInAClearMessageAndNoPackage)
{
    // The length is not declared, so the client can notice the size only by counting what it
    // reads.
    server.serve(QStringLiteral("/huge.xml"), {.kind = Route::Kind::endless, .declareLength = false, .endlessBytes = qint64(100) << 20});
    server.serve(QStringLiteral("/stalled.xml"), {.kind = Route::Kind::stall});
    struct Case {
        const char* name;
        std::function<void()> arrange;
        UpdateError::Kind expected;
    };
    // A second key, whose signature is well formed but does not match the public key in the
    // configuration.
    const testing::SigningKey stranger;
    const Case cases[] = {
        {"bad signature", [&] { publish(stranger.sign(package)); }, UpdateError::Kind::badSignature},
        {"no signature", [&] { publish(QString()); }, UpdateError::Kind::missingSignature},
        {"plain http elsewhere",
         [&] { defaults.setValue(Updates::feedOverrideKey, QStringLiteral("http://updates.example.org/feed.xml")); },
         UpdateError::Kind::insecureAddress},
        {"100 MB feed", [&] { defaults.setValue(Updates::feedOverrideKey, server.url(QStringLiteral("/huge.xml"))); },
         UpdateError::Kind::tooLarge},
        {"stalled server", [&] { defaults.setValue(Updates::feedOverrideKey, server.url(QStringLiteral("/stalled.xml"))); },
         UpdateError::Kind::timedOut},
    };
    for (const Case& c : cases) {
        // Puts back the good feed and drops the address the previous case may have set, so that
        // only this case's arrange() can cause the failure. The order matters: arrange() has to
        // come last.
        defaults.remove(Updates::feedOverrideKey);
        publish(key.sign(package));
        c.arrange();
        // Each earlier case added one failure and nothing else, so the total shown equals the
        // number of failures. For the third case it is 2, and the list must then hold 3.
        const int before = presenter.shown();
        // Only the stalled case gets 300 ms, which keeps it quick; the others keep 20 s so that a
        // slow machine does not turn their failure into a timeout.
        auto updates = make(configuration(c.expected == UpdateError::Kind::timedOut ? 300ms : 20s));
        ASSERT_TRUE(updates->start());
        updates->checkForUpdates();
        ASSERT_TRUE(finished(*updates, before)) << c.name;
        ASSERT_EQ(presenter.failures.size(), before + 1) << c.name;
        EXPECT_EQ(presenter.failures.last().kind, c.expected) << c.name << ": " << presenter.failures.last().describe().toStdString();
        EXPECT_FALSE(presenter.failures.last().message().isEmpty());
        EXPECT_TRUE(presenter.offers.isEmpty()) << c.name;
        EXPECT_TRUE(downloaded().isEmpty()) << c.name;
    }
    // The feed limit is 1 MiB and the server would send 100 MiB. A bound of 20 MiB lies well
    // between the two, leaving room for bytes sent before the client's stop reaches the server.
    EXPECT_LT(server.streamedBytes(), qint64(20) << 20) << "the 100 MB feed was read to its end";
}

TEST_F(UpdateChecks, StayOffWithoutTheFeedOrAWholeKey)
{
    const QString noFeed = QStringLiteral("This build was made without an update feed, so it cannot check for updates. "
                                          "Update it the way you installed it.");
    const QString badKey = QStringLiteral("This build's update key is not valid, so it cannot check for updates. "
                                          "Update it the way you installed it.");
    // A missing feed and a missing key share one explanation, and a malformed key has another. The
    // 31 and 64 byte keys are valid Base64, so it is the decoded length that is refused.
    const std::tuple<const char*, std::function<void(UpdatesConfiguration&)>, QString> cases[] = {
        {"no feed", [](UpdatesConfiguration& c) { c.feedURL.clear(); }, noFeed},
        {"no key", [](UpdatesConfiguration& c) { c.publicKey.clear(); }, noFeed},
        {"short key", [](UpdatesConfiguration& c) { c.publicKey = QString::fromLatin1(QByteArray(31, 'k').toBase64()); },
         badKey},
        {"long key", [](UpdatesConfiguration& c) { c.publicKey = QString::fromLatin1(QByteArray(64, 'k').toBase64()); },
         badKey},
    };
    for (const auto& [name, change, why] : cases) {
        CapturedLog log;
        UpdatesConfiguration c = configuration();
        change(c);
        auto updates = make(c);
        EXPECT_FALSE(updates->start()) << name;
        EXPECT_EQ(updates->whyOff(), why) << name;
        EXPECT_FALSE(updates->isStarted());
        // Asking for a check after a failed start() must do nothing: no check begins, no time is
        // planned, and no second log line appears.
        updates->checkForUpdates();
        EXPECT_FALSE(updates->isChecking()) << name;
        EXPECT_FALSE(updates->nextAutomaticCheckIn()) << name;
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), 1) << name;
        // Only the two ends of the line are compared, so the reason in between may differ from
        // case to case.
        EXPECT_TRUE(lines.first().startsWith(u"WARN Обновления: ") && lines.first().endsWith(u"проверка выключена")) << name;
    }
    EXPECT_EQ(server.requests(QStringLiteral("/feed.xml")), 0);
}

// A network manager maps much of QtNetwork: an application whose checks are off, or have
// not run yet, holds none.
TEST_F(UpdateChecks, TheNetworkManagerComesWithTheFirstCheck)
{
    CapturedLog log;
    UpdatesConfiguration withoutFeed = configuration();
    withoutFeed.feedURL.clear();
    auto off = make(withoutFeed);
    EXPECT_FALSE(off->start());
    off->checkForUpdates();
    // findChildren() sees QObject children only, so this test relies on the manager being parented
    // to the Updates object.
    EXPECT_TRUE(off->findChildren<QNetworkAccessManager*>().isEmpty());

    auto updates = make(configuration());
    ASSERT_TRUE(updates->start());
    EXPECT_EQ(updates->whyOff(), QString()) << "nothing to explain once on";
    EXPECT_TRUE(updates->findChildren<QNetworkAccessManager*>().isEmpty());
    updates->checkForUpdates();
    ASSERT_TRUE(finished(*updates));
    EXPECT_EQ(updates->findChildren<QNetworkAccessManager*>().size(), 1);
    updates->checkForUpdates();
    // One outcome is already recorded, so the wait is for a second.
    ASSERT_TRUE(finished(*updates, 1));
    EXPECT_EQ(updates->findChildren<QNetworkAccessManager*>().size(), 1) << "the second check reuses it";
}

TEST_F(UpdateChecks, NoCheckWhileUninstalling)
{
    auto updates = make(configuration());
    ASSERT_TRUE(updates->start());
    // Raised after start(), which shows that the hook is asked when a check is requested and not
    // just once at the beginning.
    uninstalling = true;
    updates->checkForUpdates();
    EXPECT_FALSE(updates->isChecking());
    EXPECT_EQ(server.requests(QStringLiteral("/feed.xml")), 0);
}

TEST_F(UpdateChecks, AnUpdateFoundDuringARecordingWaitsUntilItEnds)
{
    CapturedLog log;
    // Set before start(). No last check is stored, so the automatic check is due at once.
    defaults.setValue(Updates::automaticChecksKey, true);
    bool busy = true;
    auto updates = make(configuration(), {.isBusy = [&] { return busy; }});
    ASSERT_TRUE(updates->start());
    // Automatic and due: it runs on its own.
    ASSERT_TRUE(runUntil([&] { return updates->isWaiting(); }, 30'000));
    EXPECT_TRUE(presenter.offers.isEmpty());
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO Обновления: версия 1.2 ждёт, пока приложение занято")));
    busy = false;
    updates->appBecameIdle();
    // There is no waiting in between: a held update is offered within the call to appBecameIdle().
    ASSERT_EQ(presenter.offers.size(), 1);
    EXPECT_EQ(presenter.offers.first().item.version, QStringLiteral("1.2"));
    EXPECT_FALSE(updates->isWaiting());
    updates->appBecameIdle();
    EXPECT_EQ(presenter.offers.size(), 1) << "shown once";
}

// The check held back for the recording was shown to the user who asked: the end of the
// recording does not show it again.
TEST_F(UpdateChecks, AHeldBackUpdateShownToTheUserIsNotShownAgainAfterTheRecording)
{
    defaults.setValue(Updates::automaticChecksKey, true);
    bool busy = true;
    auto updates = make(configuration(), {.isBusy = [&] { return busy; }});
    ASSERT_TRUE(updates->start());
    ASSERT_TRUE(runUntil([&] { return updates->isWaiting(); }, 30'000));
    updates->checkForUpdates();
    ASSERT_TRUE(finished(*updates));
    ASSERT_EQ(presenter.offers.size(), 1) << "the user asked: shown during the recording";
    busy = false;
    updates->appBecameIdle();
    EXPECT_EQ(presenter.offers.size(), 1);
    EXPECT_FALSE(updates->isWaiting());
}

// "Check for Updates…" while an automatic check runs: that check's outcome is the answer.
TEST_F(UpdateChecks, AUserCheckDuringAnAutomaticOneGetsItsAnswer)
{
    // Replaces the feed from SetUp() with one that never answers. The 2 s stall timeout below
    // leaves time for the user's request to arrive during the automatic check, yet ends the test
    // soon.
    server.serve(QStringLiteral("/feed.xml"), {.kind = Route::Kind::stall});
    defaults.setValue(Updates::automaticChecksKey, true);
    auto updates = make(configuration(2s));
    ASSERT_TRUE(updates->start());
    // The feed never answers: the automatic check runs until it gives up.
    ASSERT_TRUE(runUntil([&] { return server.requests(QStringLiteral("/feed.xml")) == 1; }, 30'000));
    ASSERT_TRUE(updates->isChecking());
    updates->checkForUpdates();
    ASSERT_TRUE(finished(*updates));
    EXPECT_EQ(presenter.failures.size(), 1);
    // One outcome and one request: the user's request joined the running check instead of queuing
    // another, and the failure was shown to the user.
    EXPECT_EQ(presenter.shown(), 1);
    EXPECT_EQ(server.requests(QStringLiteral("/feed.xml")), 1);
}

TEST_F(UpdateChecks, AutomaticChecksAreOffUnlessChosenOrConfigured)
{
    // The second argument is the fallback for when nothing is stored. A stored false wins over a
    // fallback of true.
    EXPECT_FALSE(Updates::persistedAutomaticChecks(defaults, false));
    EXPECT_TRUE(Updates::persistedAutomaticChecks(defaults, true));
    defaults.setValue(Updates::automaticChecksKey, false);
    EXPECT_FALSE(Updates::persistedAutomaticChecks(defaults, true));
    defaults.remove(Updates::automaticChecksKey);

    auto updates = make(configuration());
    ASSERT_TRUE(updates->start());
    EXPECT_FALSE(updates->automaticallyChecks());
    EXPECT_FALSE(updates->nextAutomaticCheckIn());
    EXPECT_FALSE(updates->isChecking());
}

TEST_F(UpdateChecks, AnAutomaticCheckRunsADayAfterTheLastOne)
{
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    // Stored as UTC text, one hour before the fixed clock: 24 h less 1 h leaves the 23 h expected
    // below. The clock does not move, so the result is exact.
    defaults.setValue(Updates::lastCheckKey, now.addSecs(-3600).toString(Qt::ISODateWithMs));
    auto updates = make(configuration(), {.now = [&] { return now; }});
    ASSERT_TRUE(updates->start());
    EXPECT_FALSE(updates->nextAutomaticCheckIn());
    updates->setAutomaticallyChecks(true);
    ASSERT_TRUE(updates->nextAutomaticCheckIn());
    EXPECT_EQ(*updates->nextAutomaticCheckIn(), 23h);
    EXPECT_FALSE(updates->isChecking());
    updates->setAutomaticallyChecks(false);
    EXPECT_FALSE(updates->nextAutomaticCheckIn());
}

TEST(AutomaticCheckSchedule, IsDueADayAfterTheLastCheck)
{
    const QDateTime now = QDateTime(QDate(2026, 6, 1), QTime(12, 0), Qt::UTC);
    // Exactly one day is already due. A missing or invalid date gives no delay, and neither does
    // one in the future, so a clock that was set back cannot put off the check.
    const std::pair<std::optional<QDateTime>, std::chrono::milliseconds> cases[] = {
        {std::nullopt, 0ms},
        {now, 24h},
        {now.addSecs(-3600), 23h},
        {now.addDays(-1), 0ms},
        {now.addDays(-30), 0ms},
        {now.addSecs(3600), 0ms},
        {QDateTime(), 0ms},
    };
    for (const auto& [last, delay] : cases)
        EXPECT_EQ(AutomaticCheckSchedule::delay(last, now), delay) << (last ? last->toString().toStdString() : "none");
}

} // namespace
} // namespace kestrin

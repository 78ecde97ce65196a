/*
 * Feeds hand-built events with home folder paths in them to ReportScrubber and compares the copies
 * it returns with literal texts. The same folder sits in the message, exceptions, stack frames,
 * breadcrumbs, extra and contexts, so a field that scrub() skipped fails its comparison. Tags and
 * the fingerprint must come back as they were. Smaller checks cover the cutting of long texts and
 * the recognition of a hang during a modal wait.
 */
#include "KestrinKit/KestrinDiagnostics/ReportScrubber.h"

#include <QDir>
#include <QJsonArray>

#include <gtest/gtest.h>

using namespace kestrin;

namespace {

// Asked at run time, so the paths built from it fit whichever account runs the tests.
QString home()
{
    return QDir::homePath();
}

} // namespace

TEST(ReportScrubberTests, CutsAtTheLimitWithAnEllipsis)
{
    EXPECT_EQ(ReportScrubber::cut(QString(500, u'a'), 500), QString(500, u'a'));
    // The limit counts the kept characters, not the mark: 600 become 500 plus one ellipsis, 501 in
    // all.
    EXPECT_EQ(ReportScrubber::cut(QString(600, u'a'), 500), QString(500, u'a') + QChar(0x2026));
    // Breadcrumb messages have a limit of 300, so the 301st character is already cut.
    EXPECT_EQ(ReportScrubber::scrub(Breadcrumb{{}, ReportLevel::info, QStringLiteral("log"), QString(301, u'b')}).message,
              QString(300, u'b') + QChar(0x2026));
}

TEST(ReportScrubberTests, RedactsEveryTextThatLeavesButTagsAndFingerprint)
{
    const QString path = home() + QStringLiteral("/Desktop/a.png");
    ReportEvent event = ReportEvent::make(ReportLevel::error);
    event.message = QStringLiteral("failed at ") + path;
    event.fingerprint = {QStringLiteral("group"), path};
    event.tags.insert(QStringLiteral("where"), path);
    // The value holds a fixed folder under /home rather than home(), so such paths must be
    // recognised by their form and not just by the current account's folder.
    event.exceptions.push_back({QStringLiteral("T"), QStringLiteral("in /home/anna/x"), QStringLiteral("signal"), false,
                                Stacktrace{{StackFrame{QStringLiteral("f"), home() + QStringLiteral("/bin/app"), 1}}}});
    event.breadcrumbs.push_back({{}, ReportLevel::info, QStringLiteral("log"), QStringLiteral("opened ") + path});
    // Paths sit directly in the array and one object deeper, so scrub() has to descend; the number
    // 3 must pass through unchanged.
    event.extra.insert(QStringLiteral("files"), QJsonArray{path, QJsonObject{{QStringLiteral("p"), path}}, 3});
    // /Users/Shared belongs to no single account and stays, while another name in the same place
    // is replaced by ~.
    event.contexts.insert(QStringLiteral("details"), QJsonObject{{QStringLiteral("shared"), QStringLiteral("/Users/Shared/x")},
                                                                 {QStringLiteral("mine"), QStringLiteral("/Users/anna/x")}});

    const ReportEvent scrubbed = ReportScrubber::scrub(event);
    EXPECT_EQ(*scrubbed.message, QStringLiteral("failed at ~/Desktop/a.png"));
    EXPECT_EQ(scrubbed.exceptions[0].value, QStringLiteral("in ~/x"));
    EXPECT_EQ(scrubbed.exceptions[0].stacktrace->frames[0].package, QStringLiteral("~/bin/app"));
    EXPECT_EQ(scrubbed.breadcrumbs[0].message, QStringLiteral("opened ~/Desktop/a.png"));
    EXPECT_EQ(scrubbed.extra[QStringLiteral("files")].toArray(),
              (QJsonArray{QStringLiteral("~/Desktop/a.png"), QJsonObject{{QStringLiteral("p"), QStringLiteral("~/Desktop/a.png")}}, 3}));
    EXPECT_EQ(scrubbed.contexts[QStringLiteral("details")][QStringLiteral("shared")].toString(), QStringLiteral("/Users/Shared/x"));
    EXPECT_EQ(scrubbed.contexts[QStringLiteral("details")][QStringLiteral("mine")].toString(), QStringLiteral("~/x"));
    EXPECT_EQ(scrubbed.fingerprint, event.fingerprint);
    EXPECT_EQ(scrubbed.tags, event.tags);
}

TEST(ReportScrubberTests, AHomeFolderGoesWhateverFollowsItAndTheTextAroundStays)
{
    ReportEvent event = ReportEvent::make(ReportLevel::error);
    // No slash follows the folder in this test: a quote, bracket, colon, comma or semicolon ends
    // it, and that character has to survive.
    event.message = QStringLiteral("cannot write to '") + home() + QStringLiteral("',");
    event.exceptions.push_back({QStringLiteral("T"), QStringLiteral("in \"") + home() + QStringLiteral("\"."),
                                QStringLiteral("signal"), false,
                                Stacktrace{{StackFrame{QStringLiteral("lambda at ") + home() + QStringLiteral(":3"),
                                                       home() + QStringLiteral(":x"), 1}}}});
    event.breadcrumbs.push_back({{}, ReportLevel::info, QStringLiteral("log"), QStringLiteral("(") + home() + QStringLiteral(")")});
    // The second entry is not built from home(): the account name must end at the semicolon, which
    // stays in the result.
    event.extra.insert(QStringLiteral("folders"), QJsonArray{home() + QStringLiteral(","), QStringLiteral("/home/bob;")});

    const ReportEvent scrubbed = ReportScrubber::scrub(event);
    EXPECT_EQ(*scrubbed.message, QStringLiteral("cannot write to '~',"));
    EXPECT_EQ(scrubbed.exceptions[0].value, QStringLiteral("in \"~\"."));
    EXPECT_EQ(scrubbed.exceptions[0].stacktrace->frames[0].function, QStringLiteral("lambda at ~:3"));
    EXPECT_EQ(scrubbed.exceptions[0].stacktrace->frames[0].package, QStringLiteral("~:x"));
    EXPECT_EQ(scrubbed.breadcrumbs[0].message, QStringLiteral("(~)"));
    EXPECT_EQ(scrubbed.extra[QStringLiteral("folders")].toArray(), (QJsonArray{QStringLiteral("~,"), QStringLiteral("~;")}));
}

TEST(ReportScrubberTests, OnlyAHangDuringAModalWaitIsAModalWaitHang)
{
    ReportEvent hang = ReportEvent::make(ReportLevel::error);
    hang.exceptions.push_back({QStringLiteral("App Hanging"), QStringLiteral("x"), QStringLiteral("AppHang"), true, {}});
    // Differs from the hang in level, type and mechanism, so the modal flag alone must not turn an
    // event into a modal wait hang.
    ReportEvent crash = ReportEvent::make(ReportLevel::fatal);
    crash.exceptions.push_back({QStringLiteral("SIGSEGV"), QStringLiteral("x"), QStringLiteral("signal"), false, {}});
    EXPECT_TRUE(ReportScrubber::isModalWaitHang(hang, true));
    EXPECT_FALSE(ReportScrubber::isModalWaitHang(hang, false));
    EXPECT_FALSE(ReportScrubber::isModalWaitHang(crash, true));
}

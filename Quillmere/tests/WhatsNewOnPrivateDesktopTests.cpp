// What's New at launch: shown once after an update, never in place of the welcome tour.
#include "Quillmere/tests/BrackwenOnPrivateDesktop.h"

namespace quillmere::testing {
namespace {

const QString lastSeenKey = QStringLiteral("kestrinkit.whatsNew.lastSeenVersion");

class WhatsNewAtLaunch : public BrackwenOnPrivateDesktop {
protected:
    void writeDefaults(bool onboardingFinished)
    {
        QDir().mkpath(QFileInfo(defaultsFile()).path());
        QJsonObject general{{QStringLiteral("onboardingFinished"), onboardingFinished},
                            {QStringLiteral("errorReportsAsked"), true}};
        QJsonObject defaults{{QStringLiteral("generalSettings"), general}, {lastSeenKey, QStringLiteral("0.0.1")}};
        QFile file(defaultsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(defaults).toJson());
    }

    int whatsNewWindows()
    {
        QByteArray ids;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("^What's New$")},
                &ids);
        return int(ids.trimmed().isEmpty() ? 0 : ids.trimmed().split('\n').size());
    }

    void quit(QProcess& app)
    {
        app.terminate();
        ASSERT_TRUE(app.waitForFinished(10000));
    }
};

TEST_F(WhatsNewAtLaunch, AfterAnUpdateTheNewsShowOnceAndTheVersionIsRemembered)
{
    writeDefaults(true);
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    ASSERT_TRUE(waitUntil([&] { return whatsNewWindows() == 1; })) << logText().toStdString();
    ASSERT_TRUE(waitUntil([] { return storedDefaults().value(lastSeenKey) == QStringLiteral("0.1.0"); }))
        << QJsonDocument(storedDefaults()).toJson().toStdString();
    EXPECT_TRUE(windowOfSize(QSize(460, 420)));
    // Return presses Got It. On a busy desktop xdotool's activation fails now and then, and it
    // stops before the key; or it reports a failure after the key closed the window. So the
    // step is tried again until the window is gone, which only Return does.
    ASSERT_TRUE(waitUntil(
        [&] {
            if (whatsNewWindows() == 0)
                return true;
            xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                     QStringLiteral("^What's New$"), QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                     QStringLiteral("key"), QStringLiteral("Return")});
            return false;
        },
        20000))
        << logText().toStdString();
    quit(app);
}

TEST_F(WhatsNewAtLaunch, WhileTheTourIsNeededWhatsNewIsNeverScheduled)
{
    writeDefaults(false);
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("What's New waits until the welcome tour is finished")); }))
        << logText().toStdString();
    quit(app);
    EXPECT_EQ(whatsNewWindows(), 0);
    EXPECT_EQ(storedDefaults().value(lastSeenKey), QStringLiteral("0.0.1")) << "the news are kept for a later launch";
}

} // namespace
} // namespace quillmere::testing

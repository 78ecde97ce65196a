/*
 * Drives ReportsConsent against an ErrorReporter that points at a loopback server, and checks how
 * the user's choice reaches it. SettingSource plays the stored setting that follow() binds to:
 * after a change signal the reporter has to take over the getter's value. The question itself is a
 * modal QMessageBox that blocks its caller, so onNextAlert() is set up beforehand and answers from
 * inside the alert's own event loop.
 */
#include "KestrinKit/KestrinDiagnostics/ReportsConsent.h"

#include "KestrinKit/KestrinDiagnostics/ErrorReporter.h"
#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinDiagnostics/ModalLoopWatch.h"

#include "EventLoopWait.h"
#include "LoopbackReportServer.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <thread>

using namespace kestrin;
using namespace kestrin::testing;
using namespace std::chrono_literals;

namespace {

AppInfo testApp()
{
    AppInfo app;
    app.bundleIdentifier = QStringLiteral("com.fenwold.quillmere");
    app.bundleName = QStringLiteral("Brackwen");
    return app;
}

// Stands for the settings store: a value and a signal after it changes.
class SettingSource : public QObject {
    Q_OBJECT
public:
    bool value = false;
    void set(bool on)
    {
        // Stored before the signal, because the getter given to follow() reads it in answer to the
        // signal.
        value = on;
        emit changed();
    }
signals:
    void changed();
};

// Acts on the next alert as soon as it is up, from inside its modal loop.
void onNextAlert(std::function<void(QMessageBox&)> act)
{
    // Must be armed before the call that shows the alert, since that call returns only once the
    // alert is closed; the timer keeps ticking inside the alert's loop.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, act] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // One timer serves one alert, so each further alert needs its own call.
            poll->deleteLater();
            act(*box);
        }
    });
    poll->start(10);
}

QPushButton* button(QMessageBox& box, const QString& text)
{
    for (QAbstractButton* candidate : box.buttons()) {
        if (candidate->text() == text)
            return qobject_cast<QPushButton*>(candidate);
    }
    return nullptr;
}

int logLinesContaining(const QString& text)
{
    // Writes out pending lines first, or a line logged a moment ago might not be in the file yet.
    Log::flush();
    QFile file(Log::fileURL(testApp()));
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return int(QString::fromUtf8(file.readAll()).split(QLatin1Char('\n')).filter(text).size());
}

class ReportsConsentTest : public ::testing::Test {
protected:
    ReportsConsentTest() { reporter.configure(server.dsn()); }

    // Declared before the reporter, so it exists before the reporter is built and outlives it on
    // teardown.
    LoopbackReportServer server;
    ErrorReporter reporter{testApp()};
};

} // namespace

TEST(ReportsConsentTextTests, Texts)
{
    EXPECT_EQ(ReportsConsent::settingsTitle(), QStringLiteral("Send error reports"));
    EXPECT_EQ(ReportsConsent::onboardingTitle(testApp()), QStringLiteral("Help improve Brackwen"));
    EXPECT_EQ(ReportsConsent::onboardingExplanation(QStringLiteral("General")),
              ReportsConsent::explanation() + QStringLiteral(" You can turn this off in Settings → General."));
}

TEST_F(ReportsConsentTest, FollowKeepsTheReporterInStepWithTheSetting)
{
    SettingSource setting;
    ReportsConsent consent(reporter, {}, testApp());
    consent.follow(&setting, &SettingSource::changed, [&] { return setting.value; });
    // follow() reads the getter without waiting for a signal, and its false gives off, not
    // undecided.
    EXPECT_EQ(reporter.gateSwitch(), ErrorReporter::Gate::Switch::off) << "bound at once";

    setting.set(true);
    EXPECT_TRUE(waitUntil([&] { return reporter.isEnabled(); }));

    // A change told on another thread is followed on the main thread.
    std::thread elsewhere([&] { setting.set(false); });
    // Once joined, the write to value is visible here, and the change has to arrive without the
    // thread that told it.
    elsewhere.join();
    EXPECT_TRUE(waitUntil([&] { return !reporter.isEnabled(); }));
    EXPECT_EQ(reporter.gateSwitch(), ErrorReporter::Gate::Switch::off);
}

TEST_F(ReportsConsentTest, SecondFollowIsRefusedAndTheFirstBindingStays)
{
    SettingSource first;
    SettingSource second;
    // Starts as true, so a binding to the second source would want the reporter on.
    second.value = true;
    ReportsConsent consent(reporter, {}, testApp());
    consent.follow(&first, &SettingSource::changed, [&] { return first.value; });
    consent.follow(&second, &SettingSource::changed, [&] { return second.value; });
    EXPECT_EQ(logLinesContaining(QStringLiteral("ReportsConsent.follow вызван второй раз — игнорирую")), 1);
    EXPECT_FALSE(reporter.isEnabled());
    second.set(true);
    first.set(true);
    EXPECT_TRUE(waitUntil([&] { return reporter.isEnabled(); }));
}

TEST_F(ReportsConsentTest, AlertAsksWithItsTextsAndOnlyTheFirstButtonConsents)
{
    // Started before the first alert, because isInModalLoop() is read from inside it.
    ModalLoopWatch::start();
    struct Case {
        const char* name;
        std::function<void(QMessageBox&)> act;
        bool answer;
    };
    bool wasModal = false;
    // Each case is one way to leave the alert. Rejecting it, as the Escape key does, counts as a
    // refusal just like Not Now.
    const Case cases[] = {
        {"Send Reports",
         [&](QMessageBox& box) {
             wasModal = ModalLoopWatch::isInModalLoop();
             EXPECT_EQ(box.text(), QStringLiteral("Help improve Brackwen?"));
             EXPECT_EQ(box.informativeText(), ReportsConsent::explanation() + QStringLiteral(" You can change this in Settings."));
             ASSERT_EQ(box.buttons().size(), 2);
             EXPECT_EQ(box.defaultButton(), button(box, QStringLiteral("Send Reports")));
             button(box, QStringLiteral("Send Reports"))->click();
         },
         true},
        {"Not Now", [](QMessageBox& box) { button(box, QStringLiteral("Not Now"))->click(); }, false},
        {"closed otherwise", [](QMessageBox& box) { box.reject(); }, false},
    };
    for (const Case& c : cases) {
        // Armed anew for each case, because askOnce() blocks until the alert has been answered.
        onNextAlert(c.act);
        EXPECT_EQ(ReportsConsent::askOnce(testApp()), c.answer) << c.name;
    }
    EXPECT_TRUE(wasModal) << "a hang report during the alert must be recognised as a modal wait";
    EXPECT_FALSE(ModalLoopWatch::isInModalLoop());
}

TEST_F(ReportsConsentTest, AskOnceIfNeededOnlyWhenDue)
{
    ReportsConsent consent(reporter, {}, testApp());
    int saved = 0;
    const auto save = [&](bool) { ++saved; };
    // The first flag says that the tour is finished, the second that the question was asked
    // before; either one with the wrong value is enough for false.
    EXPECT_FALSE(consent.askOnceIfNeeded(true, true, 0ms, save)) << "already asked";
    EXPECT_FALSE(consent.askOnceIfNeeded(false, false, 0ms, save)) << "tour not finished";
    ErrorReporter unconfigured(testApp());
    ReportsConsent noEndpoint(unconfigured, {}, testApp());
    EXPECT_FALSE(noEndpoint.askOnceIfNeeded(true, false, 0ms, save)) << "no endpoint";
    // Gives a 0 ms question that was scheduled by mistake the chance to appear before the checks.
    QCoreApplication::processEvents();
    EXPECT_EQ(saved, 0);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

TEST_F(ReportsConsentTest, AskOnceIfNeededAsksAfterTheDelayAndSavesTheAnswer)
{
    QStringList steps;
    ReportsConsent consent(reporter,
                           {[&] { steps << QStringLiteral("activate"); }, [&] { steps << QStringLiteral("return"); }},
                           testApp());
    std::optional<bool> answer;
    // Returns true at once, having only scheduled the question; the 200 ms leave time to arm
    // onNextAlert() below.
    ASSERT_TRUE(consent.askOnceIfNeeded(true, false, 200ms, [&](bool value) {
        steps << QStringLiteral("save");
        answer = value;
    }));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "not before the delay";
    onNextAlert([&](QMessageBox& box) {
        steps << QStringLiteral("alert");
        button(box, QStringLiteral("Not Now"))->click();
    });
    // Filled by the save callback, so an optional that holds false is a refusal, while an empty
    // one means no answer yet.
    ASSERT_TRUE(waitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(*answer);
    EXPECT_EQ(steps, (QStringList{QStringLiteral("activate"), QStringLiteral("alert"), QStringLiteral("save"), QStringLiteral("return")}));
}

#include "ReportsConsentTests.moc"

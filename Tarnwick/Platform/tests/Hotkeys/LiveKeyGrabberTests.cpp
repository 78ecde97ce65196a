// Hot keys on a real X server. Each test starts an Xvfb of its own, so that the keys it
// presses, the lock states and the keyboard mapping it changes touch no other test.
#include "Tarnwick/Platform/Hotkeys/LiveKeyGrabber.h"

#include "Tarnwick/Platform/Hotkeys/HotkeyRegistry.h"
#include "Tarnwick/Platform/Hotkeys/Hotkeys.h"

#include "HotkeyTestSupport.h"
#include "Tarnwick/Platform/tests/System/RecordedPriority.h"
#include "Tarnwick/Platform/tests/X11/PrivateDisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>

using namespace tarnwick;
using tarnwick::testing::DefaultsFile;

namespace {

constexpr int kPatienceMs = 5000;
const AppAction kCaptureArea = AppAction::capture(CaptureMode::area, CaptureFollowUp::standard);
const AppAction kCaptureFullscreen = AppAction::capture(CaptureMode::fullscreen, CaptureFollowUp::standard);

// A private Xvfb (the key presses of these tests must not reach the shared display), with
// the programs the tests run against it.
class KeyDisplay {
public:
    QByteArray name() const { return m_display.name(); }
    QString failure() const { return m_display.failure(); }

    // Runs an X client program against this display; it must succeed.
    void run(const char* program, const QStringList& arguments) const
    {
        ASSERT_EQ(m_display.run(QString::fromLatin1(program), arguments), 0)
            << program << ' ' << arguments.join(QLatin1Char(' ')).toStdString() << " failed";
    }

    // Keys separated by blanks are pressed one after the other.
    void pressKeys(const char* keys) const
    {
        run("xdotool", QStringList{QStringLiteral("key")} + QString::fromLatin1(keys).split(u' '));
    }

private:
    static tarnwick::testing::PrivateDisplay::Options small()
    {
        tarnwick::testing::PrivateDisplay::Options options;
        options.size = QSize(640, 480);
        return options;
    }

    tarnwick::testing::PrivateDisplay m_display{small()};
};

// Another X client on the display.
class OtherClient {
public:
    explicit OtherClient(const QByteArray& display)
        : m_connection(xcb_connect(display.constData(), nullptr)), m_symbols(xcb_key_symbols_alloc(m_connection))
    {
    }
    ~OtherClient()
    {
        xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }

    xcb_keycode_t keycode(xcb_keysym_t keysym)
    {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> keycodes(xcb_key_symbols_get_keycode(m_symbols, keysym),
                                                                      &std::free);
        return keycodes ? *keycodes : XCB_NO_SYMBOL;
    }

    // Holds the chord on the root window for as long as the client lives.
    bool grab(xcb_keysym_t keysym, uint16_t modifiers)
    {
        const xcb_keycode_t key = keycode(keysym);
        if (key == XCB_NO_SYMBOL)
            return false;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const xcb_void_cookie_t cookie =
            xcb_grab_key_checked(m_connection, 0, root, modifiers, key, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
        std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(xcb_request_check(m_connection, cookie),
                                                                         &std::free);
        return !error;
    }

private:
    xcb_connection_t* m_connection;
    xcb_key_symbols_t* m_symbols;
};

class LiveHotkeysTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_FALSE(display.name().isEmpty()) << "Xvfb did not start: " << display.failure().toStdString();
        grabber = std::make_unique<LiveKeyGrabber>(display.name());
        ASSERT_TRUE(grabber->isConnected()) << "cannot open the X display " << display.name().constData();
        registry = std::make_unique<HotkeyRegistry>(file.defaults(), *grabber);
    }

    void registerAll()
    {
        Hotkeys::registerHandler(*registry, [this](const AppAction& action) { performed.push_back(action); });
    }

    // Waits until `count` actions have been performed, then a little longer for any extra one.
    void waitForActions(std::size_t count)
    {
        (void)QTest::qWaitFor([&] { return performed.size() >= count; }, kPatienceMs);
        QTest::qWait(200);
    }

    KeyDisplay display;
    DefaultsFile file;
    tarnwick::testing::RecordedPriority mainThread;
    std::unique_ptr<LiveKeyGrabber> grabber;
    std::unique_ptr<HotkeyRegistry> registry;
    std::vector<AppAction> performed;
};

} // namespace

TEST_F(LiveHotkeysTest, ARegisteredHotKeyFiresAndIsSilentWhilePaused)
{
    registerAll();
    ASSERT_TRUE(registry->failedNames().isEmpty()) << registry->failedNames().join(u',').toStdString();
    display.pressKeys("alt+shift+d");
    waitForActions(1);
    ASSERT_EQ(performed, std::vector<AppAction>{kCaptureArea});

    Hotkeys::setPaused(*registry, true);
    display.pressKeys("alt+shift+d");
    Hotkeys::setPaused(*registry, false);
    display.pressKeys("alt+shift+d");
    waitForActions(2);
    // A press while paused would have come before the last one.
    EXPECT_EQ(performed, (std::vector<AppAction>{kCaptureArea, kCaptureArea}));
}

TEST_F(LiveHotkeysTest, TheMainThreadIsRaisedWhileAHotKeyWaitsToBeReadAndPutBackAfter)
{
    registerAll();
    grabber->raiseOnArrival(mainThread.held);
    // Pressed while this thread waits for xdotool and reads nothing.
    display.pressKeys("alt+shift+d");
    const QDeadlineTimer patience(kPatienceMs);
    while (!mainThread.raised && !patience.hasExpired())
        std::this_thread::yield();
    EXPECT_TRUE(mainThread.raised) << "not raised while the key waited";
    EXPECT_TRUE(performed.empty());

    EXPECT_TRUE(QTest::qWaitFor([&] { return performed.size() == 1 && !mainThread.raised; }, kPatienceMs))
        << performed.size() << " actions; " << (mainThread.raised ? "still raised" : "put back");
}

TEST_F(LiveHotkeysTest, AShiftedDigitFiresInEveryLockState)
{
    registerAll();
    const struct {
        const char* locks;
        const char* what;
    } cases[] = {
        {nullptr, "no lock"},
        {"Caps_Lock", "Caps Lock on"},
        {"Num_Lock", "Num Lock on"},
        {"Caps_Lock Num_Lock", "both on"},
    };
    for (const auto& c : cases) {
        performed.clear();
        if (c.locks)
            display.pressKeys(c.locks);
        display.pressKeys("alt+shift+3");
        waitForActions(1);
        if (c.locks)
            display.pressKeys(c.locks);
        EXPECT_EQ(performed, std::vector<AppAction>{kCaptureFullscreen}) << c.what;
    }
}

TEST_F(LiveHotkeysTest, AHeldKeyFiresOnce)
{
    registerAll();
    // Longer than the server's delay before a held key starts to repeat.
    display.run("xdotool", {QStringLiteral("keydown"), QStringLiteral("alt+shift+d"), QStringLiteral("sleep"),
                            QStringLiteral("1.5"), QStringLiteral("keyup"), QStringLiteral("alt+shift+d")});
    waitForActions(1);
    EXPECT_EQ(performed, std::vector<AppAction>{kCaptureArea});
}

TEST_F(LiveHotkeysTest, AChordHeldByAnotherClientIsReportedAndTheRestWork)
{
    OtherClient other(display.name());
    ASSERT_TRUE(other.grab('d', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1)) << "the other client could not take Alt+Shift+D";
    registerAll();

    EXPECT_EQ(registry->failedNames(), QStringList{QStringLiteral("captureArea")});
    EXPECT_TRUE(tarnwick::testing::logFileText().contains(
        QStringLiteral("Hot key Alt+Shift+D (captureArea) does not work: another program holds it")));
    display.pressKeys("alt+shift+3");
    waitForActions(1);
    EXPECT_EQ(performed, std::vector<AppAction>{kCaptureFullscreen});
}

TEST_F(LiveHotkeysTest, HotKeysFollowAChangedKeyboardMapping)
{
    registerAll();
    OtherClient client(display.name());
    const xcb_keycode_t d = client.keycode('d');
    const xcb_keycode_t e = client.keycode('e');
    ASSERT_NE(d, XCB_NO_SYMBOL);
    ASSERT_NE(e, XCB_NO_SYMBOL);
    display.run("xmodmap", {QStringLiteral("-e"), QStringLiteral("keycode %1 = e E").arg(d)});
    display.run("xmodmap", {QStringLiteral("-e"), QStringLiteral("keycode %1 = d D").arg(e)});
    // The new mapping reaches the grabber in its own time; xdotool presses the key that now
    // carries "d".
    for (int attempt = 0; attempt < 10 && performed.empty(); ++attempt) {
        display.pressKeys("alt+shift+d");
        (void)QTest::qWaitFor([&] { return !performed.empty(); }, 500);
    }
    EXPECT_EQ(performed, std::vector<AppAction>{kCaptureArea});
}

// A mapping change reaches every client, and xdotool's first key makes one itself (the X
// server switches to its device's keymap just before the press). The chords must stay held
// throughout, or a press arriving meanwhile goes to the focused window.
TEST_F(LiveHotkeysTest, AMappingChangeNeverLetsAChordGo)
{
    registerAll();
    std::atomic<bool> stop{false};
    std::atomic<int> stolen{0};
    std::thread thief([&] {
        OtherClient other(display.name());
        while (!stop && !other.grab('d', XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_1)) { }
        if (!stop)
            ++stolen;
        while (!stop)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    OtherClient client(display.name());
    const xcb_keycode_t e = client.keycode('e');
    ASSERT_NE(e, XCB_NO_SYMBOL);
    for (int change = 0; change < 20 && stolen == 0; ++change) {
        display.run("xmodmap", {QStringLiteral("-e"), QStringLiteral("keycode %1 = e E").arg(e)});
        QTest::qWait(30);
    }
    stop = true;
    thief.join();
    EXPECT_EQ(stolen, 0) << "another client took Alt+Shift+D while the grabber followed the new mapping";
    EXPECT_TRUE(registry->failedNames().isEmpty());
    display.pressKeys("alt+shift+d");
    waitForActions(1);
    EXPECT_EQ(performed, std::vector<AppAction>{kCaptureArea});
}

TEST_F(LiveHotkeysTest, TheUnmodifiedKeyIsWhatAKeyTypesWithoutShift)
{
    OtherClient client(display.name());
    const xcb_keycode_t numberSign = client.keycode('#');
    ASSERT_NE(numberSign, XCB_NO_SYMBOL);
    EXPECT_EQ(grabber->unmodifiedKey(numberSign), Qt::Key_3) << "on the US layout # is Shift+3";
    EXPECT_EQ(grabber->unmodifiedKey(client.keycode('D')), Qt::Key_D);
    EXPECT_EQ(grabber->unmodifiedKey(0), Qt::Key_unknown);
}

// brackwen itself, started as the user starts it, on a desktop of the test's own with a
// tray (trayer): its hot keys pressed and its tray icon clicked with xdotool, its results
// read from the history folder, the clipboard (xclip) and the save folder.
#include "Quillmere/tests/BrackwenOnPrivateDesktop.h"
#include "Tarnwick/Platform/tests/Text/RowScores.h"

#include "tests/support/ChildProcesses.h"
#include "tests/support/PrivateDesktop.h"
#include "tests/support/X11Client.h"
#include "tests/support/Xdotool.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>


using brackwen::testing::PrivateDesktop;
using namespace quillmere::testing;

TEST_F(BrackwenOnPrivateDesktop, TheAreaHotKeyDeliversToTheHistoryTheClipboardAndTheSaveFolder)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    EXPECT_TRUE(logText().contains(QStringLiteral(". Screen capture granted: true")));

    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+d")}), 0);
    ASSERT_TRUE(overlayUp()) << app.readAllStandardError().toStdString();
    drag({200, 150}, {500, 350});

    const QString history = home("XDG_DATA_HOME", QStringLiteral("quillmere/History"));
    ASSERT_TRUE(waitUntil([&] { return filesUnder(history).size() == 2; })) << logText().toStdString();
    const QStringList files = filesUnder(history);
    EXPECT_TRUE(files[0].endsWith(QStringLiteral("/capture.png")));
    EXPECT_TRUE(files[1].endsWith(QStringLiteral("/meta.json")));
    EXPECT_EQ(QImage(files[0]).size(), QSize(300, 200));
    EXPECT_EQ(clipboardPicture().size(), QSize(300, 200));

    const QString saveFolder = home("HOME", QStringLiteral("Pictures/Screenshots"));
    ASSERT_TRUE(waitUntil([&] { return filesUnder(saveFolder).size() == 1; }));
    const QString saved = filesUnder(saveFolder).first();
    EXPECT_TRUE(saved.endsWith(QStringLiteral(".jpg"))) << saved.toStdString();
    EXPECT_EQ(QImage(saved).size(), QSize(300, 200));

    // The record names the saved file once the save is done.
    QJsonObject record;
    EXPECT_TRUE(waitUntil([&] {
        QFile meta(files[1]);
        record = meta.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(meta.readAll()).object() : QJsonObject();
        return record.contains(QStringLiteral("savedFile"));
    }));
    EXPECT_EQ(record.value(QStringLiteral("savedFile")).toString().toStdString(), saved.toStdString());
    EXPECT_EQ(record.value(QStringLiteral("mode")).toString(), QStringLiteral("area"));
    EXPECT_EQ(record.value(QStringLiteral("pixelWidth")).toInt(), 300);
    EXPECT_EQ(record.value(QStringLiteral("pixelHeight")).toInt(), 200);

    // After the capture the editor opens, and no card stands in for it.
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[perf] Editor up")); })) << logText().toStdString();
    EXPECT_FALSE(windowOfSize(QSize(220, 146))) << "a thumbnail card";
}

TEST_F(BrackwenOnPrivateDesktop, TheScrollingHotKeyStitchesTheAreaIntoTheHistory)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+s")}), 0);
    ASSERT_TRUE(overlayUp());
    drag({300, 200}, {700, 500});
    // The session's panels are up around the area; Return finishes with what was stitched.
    QTest::qWait(1000);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Return")}), 0);

    const QString history = home("XDG_DATA_HOME", QStringLiteral("quillmere/History"));
    ASSERT_TRUE(waitUntil([&] { return filesUnder(history).size() == 2; })) << logText().toStdString();
    const QStringList files = filesUnder(history);
    QFile meta(files[1]);
    ASSERT_TRUE(meta.open(QIODevice::ReadOnly));
    const QJsonObject record = QJsonDocument::fromJson(meta.readAll()).object();
    EXPECT_EQ(record.value(QStringLiteral("mode")).toString(), QStringLiteral("scrolling"));
    EXPECT_EQ(QImage(files[0]).width(), 400);
    EXPECT_GE(QImage(files[0]).height(), 300);
}

TEST_F(BrackwenOnPrivateDesktop, ALeftClickOpensTheMenuWhoseFirstEntryCaptures)
{
    QProcess& app = start();
    const std::optional<QPoint> icon = trayIcon();
    ASSERT_TRUE(icon) << app.readAllStandardError().toStdString();
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(icon->x()), QString::number(icon->y()),
                       QStringLiteral("click"), QStringLiteral("1")}),
              0);
    // The menu is a window of brackwen's own below the icon.
    ASSERT_TRUE(waitUntil([&] { return visibleWindows() >= 2; })) << "no menu appeared";
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Down"), QStringLiteral("Return")}), 0);
    ASSERT_TRUE(overlayUp());
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);
}

TEST_F(BrackwenOnPrivateDesktop, SettingsFromTheTrayMenuOpensTheSettingsWindow)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    EXPECT_FALSE(settingsWindowShown());
    const std::optional<QPoint> icon = trayIcon();
    ASSERT_TRUE(icon);
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(icon->x()), QString::number(icon->y()),
                       QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return visibleWindows() >= 2; })) << "no menu appeared";
    // From the bottom of the menu: Quit, Uninstall…, Settings….
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Up"), QStringLiteral("Up"), QStringLiteral("Up"),
                       QStringLiteral("Return")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return settingsWindowShown(); })) << logText().toStdString();
}

TEST_F(BrackwenOnPrivateDesktop, ASecondStartHandsItsFileOverAndExits)
{
    QProcess& first = start();
    ASSERT_TRUE(trayIcon()) << first.readAllStandardError().toStdString();
    // A shared copy of the running instance, which a launch would empty.
    const QString shared = home("XDG_CACHE_HOME", QStringLiteral("quillmere/Shared Captures/kept.png"));
    ASSERT_TRUE(QDir().mkpath(QFileInfo(shared).path()));
    QFile copy(shared);
    ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
    copy.close();

    QTemporaryDir pictures;
    ASSERT_TRUE(pictures.isValid());
    const QString picture = pictures.filePath(QStringLiteral("picture.png"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkYellow);
    ASSERT_TRUE(image.save(picture));
    QProcess& second = start({picture});
    ASSERT_TRUE(second.waitForFinished(10000));
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 0);
    // The file opens in the editor as a new capture of the history.
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[perf] Editor up")); })) << logText().toStdString();
    EXPECT_TRUE(waitUntil([] {
        const QStringList files = filesUnder(home("XDG_DATA_HOME", QStringLiteral("quillmere/History")));
        return files.size() == 2 && QImage(files.first()).size() == QSize(64, 48);
    }));
    QProcess& third = start();
    ASSERT_TRUE(third.waitForFinished(10000));
    EXPECT_EQ(third.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return settingsWindowShown(); })) << "started again without files: the settings open";
    QProcess& link = start({QStringLiteral("https://example.org/picture.png")});
    ASSERT_TRUE(link.waitForFinished(10000));
    ASSERT_TRUE(waitUntil([] { return logText().contains(QStringLiteral("[app] Unknown https link ignored")); }));
    EXPECT_EQ(logText().count(QStringLiteral("[app] Launched ")), 1);
    EXPECT_TRUE(QFileInfo::exists(shared));
    EXPECT_EQ(first.state(), QProcess::Running);
}

// Window lists, task bars and the About pane show the application's icon, not a blank.
TEST_F(BrackwenOnPrivateDesktop, ItsWindowsCarryTheApplicationsIcon)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    QProcess& again = start();
    ASSERT_TRUE(again.waitForFinished(10000));
    // The settings window: the one of ours larger than the tray icon.
    QByteArray settings;
    ASSERT_TRUE(waitUntil([&] {
        for (const QByteArray& id : windowIds()) {
            const std::optional<QRect> rect = windowGeometry(QString::fromLatin1(id));
            if (rect && rect->width() > 200 && rect->height() > 200)
                settings = id;
        }
        return settingsWindowShown() && !settings.isEmpty();
    })) << ourWindows();
    // "_NET_WM_ICON = width, height, pixels as ARGB numbers, …": the first picture.
    QByteArray property;
    desktop.run(QStringLiteral("xprop"), {QStringLiteral("-notype"), QStringLiteral("-id"), QString::fromLatin1(settings),
                                          QStringLiteral("32c"), QStringLiteral("_NET_WM_ICON")},
                &property);
    const QByteArrayList numbers = property.mid(property.indexOf('=') + 1).split(',');
    ASSERT_GT(numbers.size(), 2) << property.left(200).toStdString();
    const qsizetype pixels = numbers[0].trimmed().toLongLong() * numbers[1].trimmed().toLongLong();
    ASSERT_GE(numbers.size(), 2 + pixels) << property.left(200).toStdString();
    // Our tile is blue: most of the picture.
    int blue = 0;
    for (qsizetype i = 2; i < 2 + pixels; ++i) {
        const QColor colour = QColor::fromRgba(QRgb(numbers[i].trimmed().toULongLong()));
        blue += colour.alpha() > 200 && colour.blue() > colour.red() + 80;
    }
    EXPECT_GT(blue, pixels / 2) << property.left(200).toStdString();
}

// Copies handed to other applications last time are of no use now: a launch removes them,
// and only them.
TEST_F(BrackwenOnPrivateDesktop, ALaunchRemovesTheSharedCopiesLeftFromLastTime)
{
    const QString shared = home("XDG_CACHE_HOME", QStringLiteral("quillmere/Shared Captures"));
    const QString beside = home("XDG_CACHE_HOME", QStringLiteral("quillmere/beside.txt"));
    for (const QString& file : {shared + QStringLiteral("/0A1B/Shot.png"), shared + QStringLiteral("/Edited 0A1B/Shot.png"),
                                beside}) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        QFile made(file);
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.write("left from last time");
    }

    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    EXPECT_FALSE(QFileInfo::exists(shared)) << filesUnder(shared).join(u'\n').toStdString();
    EXPECT_TRUE(QFileInfo::exists(beside)) << "nothing else of the cache goes";
}

// Without a runtime folder the socket once went to the temporary folder, where another user
// could make our folder first and so turn the one-instance rule off.
TEST_F(BrackwenOnPrivateDesktop, WithoutARuntimeFolderASecondStartStillHandsOver)
{
    QTemporaryDir temporary;
    const QString taken = temporary.path() + QStringLiteral("/quillmere-") + QString::number(::getuid());
    ASSERT_TRUE(QDir().mkpath(taken));
    ASSERT_EQ(::chmod(QFile::encodeName(taken).constData(), 0777), 0);
    // Someone else's, where root can make it so.
    [[maybe_unused]] const int given = ::chown(QFile::encodeName(taken).constData(), 65534, 65534);
    const QByteArray savedTemp = qgetenv("TMPDIR");
    const bool hadTemp = qEnvironmentVariableIsSet("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    qunsetenv("XDG_RUNTIME_DIR");

    QProcess& first = start();
    const bool shown = trayIcon().has_value();
    QProcess& second = start();
    const bool ended = second.waitForFinished(10000);
    if (hadTemp)
        qputenv("TMPDIR", savedTemp);
    else
        qunsetenv("TMPDIR");
    ASSERT_TRUE(shown) << first.readAllStandardError().toStdString();
    ASSERT_TRUE(ended);
    EXPECT_EQ(second.exitCode(), 0);
    ASSERT_TRUE(waitUntil([&] { return settingsWindowShown(); })) << logText().toStdString();
    EXPECT_EQ(logText().count(QStringLiteral("[app] Launched ")), 1);
    EXPECT_TRUE(QDir(taken).isEmpty());
    EXPECT_EQ(first.state(), QProcess::Running);
}

TEST_F(BrackwenOnPrivateDesktop, SigtermQuitsThroughTheQuitStep)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+d")}), 0);
    ASSERT_TRUE(overlayUp()) << app.readAllStandardError().toStdString();
    const QSize desktopSize(1280, 800);
    ASSERT_TRUE(waitUntil([&] { return windowOfSize(desktopSize); })) << "no overlay over the screen";
    // The selection is kept as the previous area; the defaults write it a moment later,
    // unless the quit step flushes it first. The capture is still being delivered.
    drag({100, 100}, {300, 260});
    // Gone when no window of ours covers the screen; the capture's card may already be up.
    ASSERT_TRUE(waitUntil([&] { return !windowOfSize(desktopSize); }, 10000)) << "the overlay stays";
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(logText().contains(QStringLiteral("[app] Quitting on SIGTERM"))) << logText().toStdString();
    QFile defaults(home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json")));
    ASSERT_TRUE(defaults.open(QIODevice::ReadOnly));
    const QJsonObject values = QJsonDocument::fromJson(defaults.readAll()).object();
    EXPECT_TRUE(values.contains(QStringLiteral("previousArea"))) << QJsonDocument(values).toJson().toStdString();
    EXPECT_EQ(values.value(QStringLiteral("hotkey.captureArea")).toString(), QStringLiteral("Alt+Shift+D"));
}

// A quit while the capture is being encoded and stored waits for that work: the services it
// uses are still there when it ends.
TEST_F(BrackwenOnPrivateDesktop, QuittingWhileACaptureIsStoredEndsCleanly)
{
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(logFile());
        QProcess& app = start();
        ASSERT_TRUE(launched(app));
        ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+d")}), 0);
        ASSERT_TRUE(overlayUp());
        drag({100, 100}, {700, 500});
        ::kill(pid_t(app.processId()), SIGTERM);
        ASSERT_TRUE(app.waitForFinished(10000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
        EXPECT_EQ(app.exitCode(), 0);
    }
}

TEST_F(BrackwenOnPrivateDesktop, ATrialOfTheReportsEndsTheLaunchEarly)
{
    // This build has no report endpoint: the trial fails, and nothing of the application starts.
    QProcess& trial = start({QStringLiteral("--send-test-report")});
    ASSERT_TRUE(trial.waitForFinished(20000));
    EXPECT_EQ(trial.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(trial.exitCode(), 1);
    EXPECT_FALSE(trayIcon(500));
    EXPECT_FALSE(logText().contains(QStringLiteral("[app] Launched "))) << logText().toStdString();
    // Nor did it take the place of the running instance.
    QProcess& app = start();
    EXPECT_TRUE(trayIcon()) << app.readAllStandardError().toStdString();
}

namespace {

constexpr QRgb pinColour = 0xffff00ff;  // the picture the pin and the card show
constexpr QRgb screenColour = 0xff00ff00;

int pixelsWhere(const QImage& image, const std::function<bool(QRgb)>& test)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += test(image.pixel(x, y));
    }
    return count;
}

int pixelsOf(const QImage& image, QRgb colour)
{
    return pixelsWhere(image, [&](QRgb pixel) { return (pixel | 0xff000000) == colour; });
}

// A card and a pin of a magenta capture on a green screen.
class OwnWindowsInCaptures : public BrackwenOnPrivateDesktop {
protected:
    void SetUp() override
    {
        BrackwenOnPrivateDesktop::SetUp();
        const QString defaults = home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json"));
        QDir().mkpath(QFileInfo(defaults).path());
        QFile file(defaults);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"hotkey.pinLast": "Alt+Shift+P", "screenshotSettings": {"afterCapture": "showThumbnail"}})");
        file.close();
        ASSERT_EQ(desktop.run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#ff00ff")}), 0);
        app = &start();
        ASSERT_TRUE(launched(*app));
        ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+d")}), 0);
        ASSERT_TRUE(overlayUp());
        // Near the card's corner (bottom left), so that one area can hold both.
        drag({60, 420}, {360, 620});
        ASSERT_TRUE(waitUntil([&] { return windowWithSize(QSize(220, 146)).has_value(); })) << "no card; " << ourWindows() << logText().toStdString();
        ASSERT_EQ(desktop.run(QStringLiteral("xsetroot"), {QStringLiteral("-solid"), QStringLiteral("#00ff00")}), 0);
        ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+p")}), 0);
        ASSERT_TRUE(waitUntil([&] { return windowWithSize(QSize(300, 200)).has_value(); })) << "no pin; " << ourWindows() << logText().toStdString();
        card = *windowWithSize(QSize(220, 146));
        pin = *windowWithSize(QSize(300, 200));
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100")}), 0);
    }

    std::optional<QRect> windowWithSize(QSize size)
    {
        const QList<QRect> rects = windowRects();
        const auto found = std::find_if(rects.begin(), rects.end(), [&](const QRect& rect) { return rect.size() == size; });
        return found == rects.end() ? std::nullopt : std::optional(*found);
    }

    // The pin where it was; the card may have moved up for the new capture's card.
    bool cardAndPinAreBack()
    {
        return waitUntil([&] { return windowWithSize(card.size()) && windowWithSize(pin.size()) == pin; });
    }

    QProcess* app = nullptr;
    QRect card;
    QRect pin;
};

} // namespace

TEST_F(OwnWindowsInCaptures, AFullScreenCaptureHasNoPixelOfOurCardOrPin)
{
    const QString history = home("XDG_DATA_HOME", QStringLiteral("quillmere/History"));
    ASSERT_TRUE(waitUntil([&] { return filesUnder(history).size() == 2; }));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+3")}), 0);
    QImage screen;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& file : filesUnder(history)) {
            if (file.endsWith(QStringLiteral("/capture.png")) && QImage(file).size() == QSize(1280, 800))
                screen = QImage(file);
        }
        return !screen.isNull();
    })) << logText().toStdString();
    EXPECT_EQ(pixelsOf(screen, pinColour), 0);
    EXPECT_EQ(pixelsOf(screen.copy(pin), screenColour), pin.width() * pin.height()) << "the screen below the pin";
    EXPECT_EQ(pixelsOf(screen.copy(card), screenColour), card.width() * card.height()) << "the screen below the card";
    EXPECT_TRUE(cardAndPinAreBack());
}

TEST_F(OwnWindowsInCaptures, AScrollingCaptureHasNoPixelOfOurCardOrPin)
{
    // Short of the screen's edges, where the pointer would take the selection elsewhere.
    const QRect area = pin.united(card).adjusted(-10, -10, 10, 10).intersected(QRect(4, 4, 1270, 790));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+s")}), 0);
    ASSERT_TRUE(overlayUp(1));
    drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height()));
    ASSERT_TRUE(scrollingSessionUp());
    const QImage stitched = copiedScrollingPage(area.width());
    ASSERT_EQ(stitched.width(), area.width());
    EXPECT_EQ(pixelsOf(stitched, pinColour), 0);
    EXPECT_EQ(pixelsOf(stitched, screenColour), stitched.width() * stitched.height());
    EXPECT_EQ(stitched.height(), area.height()) << "one frame of a page that never moved, no band repeated";
    EXPECT_TRUE(cardAndPinAreBack());
}

// What the user sees of a card, a pin and the pin's menu: the screen beneath their rounded
// corners and a menu that is not a black box, made without a compositor, under one, and left
// up when it stops.
TEST_F(OwnWindowsInCaptures, CornersAndMenusShowNoBlackWhetherACompositorRunsOrNot)
{
    brackwen::testing::X11Client x(desktop.name());
    const auto corner = [](const QRect& rect) { return rect.topLeft() + QPoint(1, 1); };
    EXPECT_TRUE(waitUntil([&] { return x.pixel(corner(card)) == screenColour && x.pixel(corner(pin)) == screenColour; }))
        << std::hex << x.pixel(corner(card)) << " " << x.pixel(corner(pin));

    const QPoint onPin = pin.center();
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(onPin.x()), QString::number(onPin.y()),
                       QStringLiteral("click"), QStringLiteral("3")}),
              0);
    // The menu opens at the pointer; just inside its edge only its background is drawn.
    EXPECT_TRUE(waitUntil([&] { return qGray(x.pixel(onPin + QPoint(4, 4))) > 160; }))
        << "the pin's menu: " << std::hex << x.pixel(onPin + QPoint(4, 4));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("Escape")}), 0);

    // A new pin of the same capture, made under a compositor, where the first one was.
    ASSERT_TRUE(desktop.startCompositor());
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(pin.x() + 20), QString::number(pin.y() + 20),
                       QStringLiteral("click"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return !windowWithSize(pin.size()); })) << "the close button closes the pin";
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("100"), QStringLiteral("100"), QStringLiteral("key"),
                       QStringLiteral("alt+shift+p")}),
              0);
    ASSERT_TRUE(waitUntil([&] { return windowWithSize(pin.size()) == pin; })) << logText().toStdString();
    EXPECT_TRUE(waitUntil([&] { return x.pixel(corner(card)) != 0xff000000 && x.pixel(corner(pin)) != 0xff000000; }));

    ASSERT_TRUE(desktop.stopCompositor());
    EXPECT_TRUE(waitUntil([&] { return x.pixel(corner(card)) == screenColour && x.pixel(corner(pin)) == screenColour; }))
        << "once the compositor stopped: " << std::hex << x.pixel(corner(card)) << " " << x.pixel(corner(pin));
}

namespace {

// The window manager's frame around a client window, in root pixels.
std::optional<QRect> frameOf(const brackwen::testing::X11Client& x, xcb_window_t window)
{
    for (int depth = 0; depth < 16; ++depth) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(x.get(), xcb_query_tree(x.get(), window), nullptr);
        if (!tree)
            return std::nullopt;
        const xcb_window_t parent = tree->parent;
        std::free(tree);
        if (parent == x.root()) {
            const auto at = x.rootPosition(window);
            xcb_get_geometry_reply_t* geometry = xcb_get_geometry_reply(x.get(), xcb_get_geometry(x.get(), window), nullptr);
            if (!at || !geometry)
                return std::nullopt;
            const QRect frame(*at, QSize(geometry->width, geometry->height));
            std::free(geometry);
            return frame;
        }
        window = parent;
    }
    return std::nullopt;
}

// Pixels of the picture that are dark, as text on a light terminal is.
int darkPixelsIn(const QImage& image)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int row = 0; row < rgb.height(); ++row)
        for (int column = 0; column < rgb.width(); ++column)
            count += qGray(rgb.pixel(column, row)) < 96 ? 1 : 0;
    return count;
}

int pixelsApart(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_RGB32);
    const QImage y = b.convertToFormat(QImage::Format_RGB32);
    if (x.size() != y.size())
        return x.width() * x.height();
    int count = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int column = 0; column < x.width(); ++column)
            count += x.pixel(column, row) != y.pixel(column, row) ? 1 : 0;
    return count;
}

} // namespace

// A terminal picked with the window hot key, no compositor running: the picture shows it as
// the user saw it, still the active window (its title bar in the theme's active colours)
// and with its text.
// A compositor that fades windows out keeps the selection overlay on screen for a moment
// after it is hidden: the scrolling capture's first frame is the page, not the fading overlay.
TEST_F(BrackwenOnPrivateDesktop, AScrollingCaptureUnderAFadingCompositorBeginsWithThePageNotTheOverlay)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xcompmgr")).isEmpty())
        GTEST_SKIP() << "xcompmgr is not installed (scripts/install-deps installs it)";
    ASSERT_TRUE(desktop.startCompositor({QStringLiteral("-c"), QStringLiteral("-f")}));
    // A plain page of one colour, drawn by the server itself.
    constexpr QRgb pageColour = qRgb(0x33, 0x66, 0xcc);
    brackwen::testing::X11Client x(desktop.name());
    const xcb_window_t page = x.createWindow(QRect(200, 150, 600, 450), pageColour & 0xffffff);
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(page) && x.rootGeometry(page); }));
    const QRect shown = *x.rootGeometry(page);
    ASSERT_TRUE(waitUntil([&] { return x.pixel(shown.center()) == pageColour; })) << std::hex << x.pixel(shown.center());

    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    const QRect area = shown.adjusted(60, 60, -60, -60);
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(area.center().x()), QString::number(area.center().y())}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+s")}), 0);
    ASSERT_TRUE(overlayUp());
    // At once, as a quick hand does: the overlay last drew its crosshair and loupe over the
    // dimmed screen, and that picture is what fades.
    const QPoint end = area.topLeft() + QPoint(area.width(), area.height());
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(area.x()), QString::number(area.y()),
                       QStringLiteral("mousedown"), QStringLiteral("1"), QStringLiteral("mousemove"),
                       QString::number(area.center().x()), QString::number(area.center().y()),
                       QStringLiteral("mousemove"), QString::number(end.x()), QString::number(end.y()),
                       QStringLiteral("mouseup"), QStringLiteral("1")}),
              0);
    ASSERT_TRUE(scrollingSessionUp());
    const QImage stitched = copiedScrollingPage(area.width());
    ASSERT_EQ(stitched.width(), area.width());
    EXPECT_EQ(stitched.height(), area.height()) << "one frame of a page that never moved";
    const int other = pixelsWhere(stitched, [](QRgb pixel) { return (pixel | 0xff000000) != pageColour; });
    if (other > 0)
        stitched.save(QDir::temp().filePath(QStringLiteral("scrolling-after-fading-overlay.png")));
    EXPECT_EQ(other, 0) << "pixels of the overlay in the page";
    EXPECT_FALSE(logText().contains(QStringLiteral("going back to the stitched part"))) << logText().toStdString();
}

namespace {

// A page of coloured blocks that the test redraws as a page never seen before at each jump:
// to a scrolling capture, a page that jumped away from what it stitched.
class JumpingPage {
public:
    JumpingPage(const brackwen::testing::X11Client& x, const QRect& rect)
        : m_x(x), m_window(x.createWindow(rect, 0xffffff)), m_size(rect.size())
    {
        for (xcb_window_t& block : m_blocks) {
            block = xcb_generate_id(x.get());
            xcb_create_window(x.get(), XCB_COPY_FROM_PARENT, block, m_window, 0, 0, 1, 1, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            xcb_map_window(x.get(), block);
        }
        jump();
    }
    ~JumpingPage() { m_x.destroyWindow(m_window); }
    JumpingPage(const JumpingPage&) = delete;
    JumpingPage& operator=(const JumpingPage&) = delete;

    xcb_window_t window() const { return m_window; }

    void jump()
    {
        // A page of another colour too: rows left white by the blocks would pass for a page at
        // rest with something changing beside it.
        const uint32_t page = m_random.bounded(0x1000000u);
        xcb_change_window_attributes(m_x.get(), m_window, XCB_CW_BACK_PIXEL, &page);
        xcb_clear_area(m_x.get(), 0, m_window, 0, 0, 0, 0);
        for (const xcb_window_t block : m_blocks) {
            const uint32_t place[] = {m_random.bounded(uint32_t(m_size.width())), m_random.bounded(uint32_t(m_size.height())),
                                      20 + m_random.bounded(200u), 10 + m_random.bounded(120u)};
            xcb_configure_window(m_x.get(), block,
                                 XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y | XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT,
                                 place);
            const uint32_t colour = m_random.bounded(0x1000000u);
            xcb_change_window_attributes(m_x.get(), block, XCB_CW_BACK_PIXEL, &colour);
            xcb_clear_area(m_x.get(), 0, block, 0, 0, 0, 0);
        }
        m_x.flush();
    }

private:
    const brackwen::testing::X11Client& m_x;
    xcb_window_t m_window;
    QSize m_size;
    std::array<xcb_window_t, 40> m_blocks{};
    QRandomGenerator m_random{73};
};

// Where a scrolling capture is made, and whether its notice has room out of the area and the bar.
struct NoticeArea {
    const char* name;
    QRect area;
};

void PrintTo(const NoticeArea& area, std::ostream* out)
{
    *out << area.name;
}

class ScrollingNotice : public BrackwenOnPrivateDesktop, public ::testing::WithParamInterface<NoticeArea> {};

} // namespace

// "The capture stopped at the jump" stays up a few seconds after its scrolling capture has
// ended: a picture taken then holds the screen below it, as for any other panel of ours.
TEST_P(ScrollingNotice, ANoticeOfAScrollingCaptureStaysOutOfTheNextCapture)
{
    const QRect area = GetParam().area;
    // Nothing comes up after the picture to cover where the notice stood.
    {
        QDir().mkpath(QFileInfo(defaultsFile()).path());
        QFile file(defaultsFile());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(R"({"screenshotSettings": {"afterCapture": "nothing"}})");
    }
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    brackwen::testing::X11Client x(desktop.name());
    JumpingPage page(x, QRect(QPoint(0, 0), screenSize));
    ASSERT_TRUE(waitUntil([&] { return x.isViewable(page.window()); }));
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(area.center().x()), QString::number(area.center().y())}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+s")}), 0);
    ASSERT_TRUE(overlayUp());
    drag(area.topLeft(), area.topLeft() + QPoint(area.width(), area.height()));
    ASSERT_TRUE(scrollingSessionUp());

    const auto handlesUp = [&] {
        const QList<QRect> rects = windowRects();
        return std::any_of(rects.begin(), rects.end(), [](const QRect& r) { return r.size() == QSize(22, 22) && r.y() > 24; });
    };
    // The bar says "Scroll back a little" in orange once the capture has lost its page. Before
    // that, on a busy machine, Ctrl+C may come before the first frame after a jump.
    const auto barWarns = [&] {
        for (const QRect& r : windowRects()) {
            if (r.size() == QSize(22, 22) || r.height() >= 120 || r.y() <= 24)
                continue;
            const QImage shown = x.image(r);
            // Small text is all edges: orange blended into the bar's white.
            const int orange = pixelsWhere(shown, [](QRgb p) { return qRed(p) >= 250 && qGreen(p) - qBlue(p) >= 40; });
            if (orange >= 20)
                return true;
        }
        return false;
    };
    ASSERT_FALSE(barWarns()) << "the bar warns over a page at rest" << logText().toStdString();
    ASSERT_TRUE(waitUntil([&] {
        page.jump();
        return barWarns();
    }, 20000)) << ourWindows() << logText().toStdString();

    // The page jumps on while Ctrl+C ends the capture, so that its last frames never fit.
    std::unique_ptr<QProcess> copy = desktop.start(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+c")});
    std::optional<QRect> notice;
    QElapsedTimer waiting;
    waiting.start();
    while (!notice && waiting.elapsed() < 20000) {
        page.jump();
        QTest::qWait(20);
        if (!logText().contains(QStringLiteral("finished before the page was found again")) || handlesUp())
            continue;
        for (const QRect& r : windowRects()) {
            if (r.height() < 120 && r.width() > 100 && r.y() > 24)
                notice = r;
        }
    }
    ASSERT_TRUE(notice) << ourWindows() << logText().toStdString();
    ASSERT_EQ(clipboardPicture().width(), area.width()) << "the capture copied its page";

    const QString history = home("XDG_DATA_HOME", QStringLiteral("quillmere/History"));
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+3")}), 0);
    QImage screen;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& file : filesUnder(history)) {
            if (file.endsWith(QStringLiteral("/capture.png")) && QImage(file).size() == screenSize)
                screen = QImage(file);
        }
        return !screen.isNull();
    })) << logText().toStdString();
    const QList<QRect> after = windowRects();
    ASSERT_TRUE(after.contains(*notice)) << "the notice was gone before the picture: nothing to compare";

    // The page below the notice, once it has gone.
    ASSERT_TRUE(waitUntil([&] { return !windowRects().contains(*notice); })) << ourWindows();
    const QImage below = x.image(*notice).convertToFormat(QImage::Format_RGB32);
    const QImage taken = screen.copy(*notice).convertToFormat(QImage::Format_RGB32);
    int differing = 0;
    for (int row = 0; row < below.height(); ++row) {
        for (int column = 0; column < below.width(); ++column)
            differing += (below.pixel(column, row) | 0xff000000) != (taken.pixel(column, row) | 0xff000000);
    }
    if (differing > 0) {
        taken.save(QDir::temp().filePath(QStringLiteral("notice-in-the-picture.png")));
        below.save(QDir::temp().filePath(QStringLiteral("notice-below.png")));
        screen.save(QDir::temp().filePath(QStringLiteral("notice-screen.png")));
    }
    EXPECT_EQ(differing, 0) << "the notice is in the picture, " << notice->x() << "," << notice->y() << " "
                            << notice->width() << "x" << notice->height() << logText().toStdString();
}

INSTANTIATE_TEST_SUITE_P(Areas, ScrollingNotice,
                         ::testing::Values(NoticeArea{"BesideTheBar", QRect(300, 150, 500, 350)},
                                           // No room out of the area and the bar inside it.
                                           NoticeArea{"AsLargeAsTheScreen", QRect(50, 50, 1180, 730)}),
                         [](const ::testing::TestParamInfo<NoticeArea>& info) { return std::string(info.param.name); });

TEST_F(BrackwenOnPrivateDesktop, AWindowPickedOnTheOverlayIsCapturedActiveWithItsText)
{
    // The picture without the shadow drawn around it: the window's own pixels, frame for frame.
    QDir().mkpath(QFileInfo(defaultsFile()).path());
    QFile defaults(defaultsFile());
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"screenshotSettings": {"windowShadow": false}})");
    defaults.close();
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    apps.push_back(desktop.start(QStringLiteral("xterm"),
                                 {QStringLiteral("-T"), QStringLiteral("Terminal"), QStringLiteral("-geometry"),
                                  QStringLiteral("80x24+200+150"), QStringLiteral("-e"), QStringLiteral("sh"),
                                  QStringLiteral("-c"), QStringLiteral("yes BRACKWEN | head -c 1900; sleep 600")}));
    QByteArray found;
    ASSERT_TRUE(waitUntil([&] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("^Terminal$")}, &found) == 0;
    }));
    const QString terminal = QString::fromLatin1(found.trimmed());
    const auto activeWindow = [&] {
        QByteArray active;
        xdotool({QStringLiteral("getactivewindow")}, &active);
        return QString::fromLatin1(active.trimmed());
    };
    // The app may still be settling in beside it (its tray icon, its first windows): the
    // terminal is activated until it stays so.
    ASSERT_TRUE(waitUntil([&] {
        if (activeWindow() == terminal)
            return true;
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), terminal});
        return false;
    }, 20000)) << "the terminal did not become the active window";

    brackwen::testing::X11Client x(desktop.name());
    const auto window = xcb_window_t(terminal.toUInt());
    const auto frame = frameOf(x, window);
    const auto client = x.rootGeometry(window);
    ASSERT_TRUE(frame && client);
    const QRect titleBar(QPoint(), QSize(frame->width(), client->y() - frame->y()));
    ASSERT_GT(titleBar.height(), 4);
    QImage activeTitle;
    ASSERT_TRUE(waitUntil([&] {
        activeTitle = x.image(titleBar.translated(frame->topLeft()));
        return !activeTitle.isNull() && darkPixelsIn(x.image(*client)) > 1000;
    })) << "the terminal is up with its text";

    const QPoint onTerminal = client->center();
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(onTerminal.x()), QString::number(onTerminal.y()),
                       QStringLiteral("key"), QStringLiteral("alt+shift+5")}),
              0);
    ASSERT_TRUE(overlayUp());
    EXPECT_EQ(activeWindow(), terminal) << "the overlay left the terminal active";
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);

    const QString history = home("XDG_DATA_HOME", QStringLiteral("quillmere/History"));
    QImage picture;
    ASSERT_TRUE(waitUntil([&] {
        for (const QString& file : filesUnder(history)) {
            if (file.endsWith(QStringLiteral("/capture.png")))
                picture = QImage(file);
        }
        return !picture.isNull();
    })) << logText().toStdString();
    ASSERT_EQ(picture.size(), frame->size());
    EXPECT_LE(pixelsApart(picture.copy(titleBar), activeTitle), titleBar.width())
        << "the title bar as it was drawn for the active window";
    EXPECT_GT(darkPixelsIn(picture.copy(client->translated(-frame->topLeft()))), 1000) << "the terminal's text";
}

// A window captured with its shadow is larger than the window: pinned after a capture at the
// screen's right edge, it opens inside the screen all the same, flush with that edge.
TEST_F(BrackwenOnPrivateDesktop, PinLastCaptureOfAWindowAtTheRightEdgeOpensInsideTheScreen)
{
    QDir().mkpath(QFileInfo(defaultsFile()).path());
    QFile defaults(defaultsFile());
    ASSERT_TRUE(defaults.open(QIODevice::WriteOnly));
    defaults.write(R"({"hotkey.pinLast": "Alt+Shift+P", "screenshotSettings": {"afterCapture": "showThumbnail"}})");
    defaults.close();
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    // Its frame 8 pixels short of the right edge, as in the report: the shadow reaches past it.
    apps.push_back(desktop.start(QStringLiteral("xterm"), {QStringLiteral("-T"), QStringLiteral("Edge"),
                                                           QStringLiteral("-geometry"), QStringLiteral("60x10-8+300")}));
    QByteArray found;
    ASSERT_TRUE(waitUntil([&] {
        return xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"),
                        QStringLiteral("^Edge$")},
                       &found)
            == 0;
    }));
    brackwen::testing::X11Client x(desktop.name());
    std::optional<QRect> frame;
    ASSERT_TRUE(waitUntil([&] {
        frame = frameOf(x, xcb_window_t(found.trimmed().toUInt()));
        return frame && frame->right() > screenSize.width() - 20;
    })) << "the terminal at the right edge";

    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QString::number(frame->center().x()),
                       QString::number(frame->center().y()), QStringLiteral("key"), QStringLiteral("alt+shift+5")}),
              0);
    ASSERT_TRUE(overlayUp());
    ASSERT_EQ(xdotool({QStringLiteral("click"), QStringLiteral("1")}), 0);
    const QString history = home("XDG_DATA_HOME", QStringLiteral("quillmere/History"));
    QSize picture;
    ASSERT_TRUE(waitUntil([&] {
        const QStringList files = filesUnder(history);
        const auto png = std::find_if(files.begin(), files.end(),
                                      [](const QString& file) { return file.endsWith(QStringLiteral("/capture.png")); });
        picture = png == files.end() ? QSize() : QImage(*png).size();
        return picture.isValid();
    })) << logText().toStdString();
    ASSERT_GT(picture.width(), frame->width()) << "the window with its shadow";

    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+p")}), 0);
    std::optional<QRect> pin;
    ASSERT_TRUE(waitUntil([&] {
        for (const QRect& rect : windowRects()) {
            if (rect.size() == picture)
                pin = rect;
        }
        return pin.has_value();
    })) << "no pin; " << ourWindows() << logText().toStdString();
    EXPECT_TRUE(QRect(QPoint(), screenSize).contains(*pin))
        << "pin at " << pin->x() << "," << pin->y() << " " << pin->width() << "x" << pin->height();
    EXPECT_EQ(pin->right(), screenSize.width() - 1) << "moved in no further than the edge";
}

TEST(Brackwen, HelpAndVersionAnswerWithoutADisplay)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(brackwenProgram, {QStringLiteral("--version")});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("Brackwen 0."));
    process.start(brackwenProgram, {QStringLiteral("--help")});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 0);
    EXPECT_TRUE(process.readAllStandardOutput().startsWith("Usage: brackwen"));
    process.start(brackwenProgram, {QStringLiteral("--nonsense")});
    ASSERT_TRUE(process.waitForFinished(5000));
    EXPECT_EQ(process.exitCode(), 2);
    EXPECT_TRUE(process.readAllStandardError().startsWith("Unknown option: --nonsense"));
}

namespace {

// The libraries of the feature plugins' families (and some of their codecs), by the start
// of their file names.
const QStringList featureFamilies{
    QStringLiteral("libavformat"), QStringLiteral("libavcodec"), QStringLiteral("libavutil"),
    QStringLiteral("libswscale"), QStringLiteral("libswresample"), QStringLiteral("libx264"),
    QStringLiteral("libx265"), QStringLiteral("libdav1d"), QStringLiteral("libaom"),
    QStringLiteral("libtesseract"), QStringLiteral("liblept"), QStringLiteral("libZXing"),
    QStringLiteral("libheif"), QStringLiteral("libavif"), QStringLiteral("libimagequant"),
    QStringLiteral("libgif"), QStringLiteral("libgio"), QStringLiteral("libmount"), QStringLiteral("libQt6Network"),
    QStringLiteral("libgssapi_krb5"), QStringLiteral("libproxy"), QStringLiteral("brackwen-"),
};

// The files of those families that the process has mapped, each once.
QStringList mappedFamilies(qint64 pid)
{
    QFile maps(QStringLiteral("/proc/%1/maps").arg(pid));
    if (!maps.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no maps)")};
    QStringList found;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        const QString name = QFileInfo(QString::fromLocal8Bit(line.mid(line.indexOf('/')))).fileName();
        const bool ofFamily = std::any_of(featureFamilies.begin(), featureFamilies.end(),
                                          [&](const QString& family) { return name.startsWith(family); });
        if (line.contains('/') && ofFamily && !found.contains(name))
            found.append(name);
    }
    return found;
}

QStringList mappedFamilies(const QProcess& app)
{
    return mappedFamilies(app.processId());
}

// The application's text reader process while one runs ("brackwen --read-text").
std::optional<qint64> textReaderOf(const QProcess& app)
{
    return brackwen::testing::childWithArgument(app.processId(), "--read-text");
}

// No process `pid` runs as a text reader any more: it is gone, or has ended and waits to be
// collected by whoever adopted it (a zombie's command line is empty).
bool textReaderEnded(qint64 pid)
{
    QFile commandLine(QStringLiteral("/proc/%1/cmdline").arg(pid));
    return !commandLine.open(QIODevice::ReadOnly) || !commandLine.readAll().contains("--read-text");
}

bool mapsOneOf(const QStringList& mapped, const QString& family)
{
    return std::any_of(mapped.begin(), mapped.end(), [&](const QString& name) { return name.startsWith(family); });
}

// Where terminalShowing()'s line of large text is drawn, and what a text capture takes.
const QRect terminalLine(QPoint(2, 62), QPoint(600, 110));

int darkPixels(const QImage& image)
{
    return pixelsWhere(image, [](QRgb pixel) { return qGray(pixel) < 96; });
}

int lightPixels(const QImage& image)
{
    return pixelsWhere(image, [](QRgb pixel) { return qGray(pixel) > 200; });
}

class FeaturePluginsOnDesktop : public BrackwenOnPrivateDesktop {
protected:
    // A terminal at the top left showing one line of large text, once it is on screen: a
    // loaded machine draws it well after the application is up.
    std::unique_ptr<QProcess> terminalShowing(const QString& text)
    {
        auto terminal = desktop.start(
            QStringLiteral("xterm"),
            {QStringLiteral("-b"), QStringLiteral("0"), QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
             QStringLiteral("-fs"), QStringLiteral("24"), QStringLiteral("-geometry"), QStringLiteral("30x3+0+60"),
             QStringLiteral("-e"), QStringLiteral("sh"), QStringLiteral("-c"),
             QStringLiteral("stty -echo; printf '\\033[?25l%1'; sleep 1000").arg(text)});
        EXPECT_TRUE(drawnWhole(terminalLine)) << "the terminal's line";
        return terminal;
    }

    // Whether the area shows the terminal's light page with dark text on it that two looks in
    // a row find as much of, before long. The bare desktop is dark too, and a terminal maps
    // its window well before it draws its text.
    bool drawnWhole(const QRect& area)
    {
        const brackwen::testing::X11Client x(desktop.name());
        int before = -1;
        return waitUntil([&] {
            const QImage image = x.image(area);
            const int dark = darkPixels(image);
            const bool page = 4 * lightPixels(image) >= image.width() * image.height();
            return std::exchange(before, dark) == dark && page && dark > minimumText;
        });
    }

    // More dark pixels than a window's title bar holds without its text.
    static constexpr int minimumText = 200;

    // Where the terminal's window shows its text, once it is on screen.
    std::optional<QRect> terminalWindow()
    {
        const brackwen::testing::X11Client x(desktop.name());
        std::optional<QRect> area;
        waitUntil([&] {
            QByteArray ids;
            if (xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                         QStringLiteral("xterm")}, &ids) != 0)
                return false;
            area = x.rootGeometry(xcb_window_t(ids.trimmed().split('\n').first().toUInt()));
            return area.has_value();
        });
        return area;
    }

    QString clipboardText()
    {
        QByteArray text;
        desktop.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")}, &text);
        return QString::fromUtf8(text);
    }

    // A text capture of the area where terminalShowing() writes.
    void captureTextOfTheTerminal(QProcess& app) { captureText(app, terminalLine); }

    // A text capture of the area: the Capture Text hot key, then a drag across the area.
    void captureText(QProcess& app, const QRect& area)
    {
        ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")}), 0);
        const qsizetype overlays = overlaysShown();
        ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+2")}), 0);
        ASSERT_TRUE(overlayUp(overlays)) << app.readAllStandardError().toStdString();
        drag(area.topLeft(), area.bottomRight());
    }

    void writeDefaults(const QJsonObject& values)
    {
        const QString path = home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json"));
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QJsonDocument(values).toJson());
    }
};

} // namespace

// Launched and idle, brackwen has mapped none of the heavy libraries: each family comes with
// the first use of its feature.
TEST_F(FeaturePluginsOnDesktop, ALaunchMapsNoLibraryOfTheFeaturePlugins)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    EXPECT_EQ(mappedFamilies(app), QStringList()) << mappedFamilies(app).join(QLatin1Char(' ')).toStdString();
}

// A few seconds after launch the text reader process reads the recogniser's sample, once, on
// a thread at background priority: the text model is ready for the first text capture. The
// application itself maps nothing of the text plugin.
TEST_F(FeaturePluginsOnDesktop, TheTextModelIsWarmedUpOnceAtLaunch)
{
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    const QString ready = QStringLiteral("[ocr] OCR: the text model is ready (");
    ASSERT_TRUE(waitUntil([&] { return logText().contains(ready); }, 60000)) << logText().toStdString();
    EXPECT_EQ(logText().count(ready), 1);
    EXPECT_FALSE(logText().contains(QStringLiteral("getting the text model ready failed"))) << logText().toStdString();
    EXPECT_LT(logText().indexOf(QStringLiteral("[app] Launched ")), logText().indexOf(ready));
    const QString background = QStringLiteral("[ocr] OCR: the sample is read at nice 19, idle policy");
    EXPECT_EQ(logText().count(background), 1) << logText().toStdString();
    EXPECT_LT(logText().indexOf(background), logText().indexOf(ready));
    const std::optional<qint64> reader = textReaderOf(app);
    ASSERT_TRUE(reader) << "the text reader leaves a quiet minute after the sample";
    EXPECT_TRUE(mapsOneOf(mappedFamilies(*reader), QStringLiteral("brackwen-text")))
        << mappedFamilies(*reader).join(QLatin1Char(' ')).toStdString();
    EXPECT_EQ(mappedFamilies(app), QStringList()) << mappedFamilies(app).join(QLatin1Char(' ')).toStdString();
}

// A screenshot saved as HEIC opens the heif plugin, and only that one.
TEST_F(FeaturePluginsOnDesktop, AHeicSaveLoadsTheHeifPluginAlone)
{
    writeDefaults({{QStringLiteral("screenshotSettings"), QJsonObject{{QStringLiteral("format"), QStringLiteral("heic")}}}});
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    ASSERT_EQ(xdotool({QStringLiteral("mousemove"), QStringLiteral("640"), QStringLiteral("400")}), 0);
    ASSERT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("alt+shift+d")}), 0);
    ASSERT_TRUE(overlayUp());
    drag({200, 150}, {500, 350});

    const QString saveFolder = home("HOME", QStringLiteral("Pictures/Screenshots"));
    ASSERT_TRUE(waitUntil([&] { return filesUnder(saveFolder).size() == 1; }, 30000)) << logText().toStdString();
    QFile saved(filesUnder(saveFolder).first());
    EXPECT_TRUE(saved.fileName().endsWith(QStringLiteral(".heic"))) << saved.fileName().toStdString();
    ASSERT_TRUE(waitUntil([&] { return saved.size() > 100; }));
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.read(12).mid(4), QByteArray("ftypheic"));

    const QStringList mapped = mappedFamilies(app);
    EXPECT_TRUE(mapsOneOf(mapped, QStringLiteral("brackwen-heif"))) << mapped.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(mapsOneOf(mapped, QStringLiteral("libheif")));
    EXPECT_FALSE(mapsOneOf(mapped, QStringLiteral("libavformat"))) << mapped.join(QLatin1Char(' ')).toStdString();
    EXPECT_FALSE(mapsOneOf(mapped, QStringLiteral("libtesseract")));
}

// Capture Text reads the screen's words to the clipboard in the text reader process, which
// has the text plugin and Tesseract mapped; the application has neither.
TEST_F(FeaturePluginsOnDesktop, ATextCaptureReadsInTheTextReaderProcess)
{
    const auto terminal = terminalShowing(QStringLiteral("PLUGIN LOADED"));
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    captureTextOfTheTerminal(app);

    EXPECT_TRUE(waitUntil([&] { return clipboardText().contains(QStringLiteral("PLUGIN LOADED")); }, 30000))
        << clipboardText().toStdString() << logText().toStdString();
    const std::optional<qint64> reader = textReaderOf(app);
    ASSERT_TRUE(reader);
    const QStringList readerMapped = mappedFamilies(*reader);
    EXPECT_TRUE(mapsOneOf(readerMapped, QStringLiteral("brackwen-text"))) << readerMapped.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(mapsOneOf(readerMapped, QStringLiteral("libtesseract")));
    EXPECT_FALSE(mapsOneOf(readerMapped, QStringLiteral("libavformat")));
    EXPECT_EQ(mappedFamilies(app), QStringList()) << mappedFamilies(app).join(QLatin1Char(' ')).toStdString();
    terminal->kill();
    terminal->waitForFinished();
}

// A quit right after a text capture, its text reader process still up with its engines,
// ends normally and takes the reader along: the application kills it and waits for none of
// its collecting.
TEST_F(FeaturePluginsOnDesktop, AQuitRightAfterATextCaptureEndsAndTakesTheTextReaderAlong)
{
    const auto terminal = terminalShowing(QStringLiteral("READ THEN QUIT"));
    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    captureTextOfTheTerminal(app);
    ASSERT_TRUE(waitUntil([&] { return clipboardText().contains(QStringLiteral("READ THEN QUIT")); }, 30000))
        << clipboardText().toStdString() << logText().toStdString();
    const std::optional<qint64> reader = textReaderOf(app);
    ASSERT_TRUE(reader);

    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000)) << logText().toStdString();
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
    EXPECT_EQ(app.exitCode(), 0);
    EXPECT_TRUE(waitUntil([&] { return textReaderEnded(*reader); }));
    terminal->kill();
    terminal->waitForFinished();
}

namespace {

// An entry of a folder listed in a terminal: a folder with as many folders inside, or a file.
struct ListedEntry {
    const char* name;
    int folders;       // inside it; -1: a file
    const char* time;  // as touch -d takes it
    int bytes = 1843;  // of a file
    const char* mode = "644";  // of a file, as chmod takes it
    const char* text = nullptr;  // of a file, in place of its bytes
};

// What a terminal showed of a listing, and what a text capture of its window copied.
struct ListingRead {
    QString truth;
    QString text;
};

class TerminalListingOnDesktop : public FeaturePluginsOnDesktop {
protected:
    // The entries made in the folder, each with its time.
    void makeEntries(const QDir& root, const std::vector<ListedEntry>& entries)
    {
        for (const ListedEntry& entry : entries) {
            const QString path = root.filePath(QString::fromLatin1(entry.name));
            if (entry.folders < 0) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly));
                file.write(entry.text ? QByteArray(entry.text) : QByteArray(entry.bytes, 'x'));
                file.close();
                ASSERT_EQ(desktop.run(QStringLiteral("chmod"), {QString::fromLatin1(entry.mode), path}), 0);
            } else {
                ASSERT_TRUE(root.mkdir(QString::fromLatin1(entry.name)));
                for (int i = 0; i < entry.folders; ++i)
                    ASSERT_TRUE(QDir(path).mkdir(QString::number(i)));
            }
            ASSERT_EQ(desktop.run(QStringLiteral("touch"), {QStringLiteral("-d"), QString::fromLatin1(entry.time), path}), 0);
        }
    }

    // An xterm at the top left (with the font options) showing `ls OPTION` of the folder, and
    // the clipboard after Capture Text over its window.
    void captureListing(const QString& folder, const QString& option, const QStringList& font, ListingRead& read)
    {
        const QString command = QStringLiteral("ls ") + option;
        const QString listing = QStringLiteral("cd '%1' && LC_ALL=C TZ=UTC %2").arg(folder, command);
        QByteArray shown;
        ASSERT_EQ(desktop.run(QStringLiteral("sh"), {QStringLiteral("-c"), listing}, &shown), 0);
        read.truth = QStringLiteral("$ ") + command + u'\n' + QString::fromUtf8(shown);
        const int rows = int(read.truth.count(u'\n')) + 1;
        const auto terminal = desktop.start(
            QStringLiteral("xterm"),
            QStringList{QStringLiteral("-b"), QStringLiteral("0")} + font
                + QStringList{QStringLiteral("-geometry"), QStringLiteral("64x%1+0+60").arg(rows), QStringLiteral("-e"),
                              QStringLiteral("sh"), QStringLiteral("-c"),
                              QStringLiteral("stty -echo; printf '\\033[?25l$ %1\\n'; %2; exec sleep 1000").arg(command, listing)});
        const std::optional<QRect> window = terminalWindow();
        ASSERT_TRUE(window) << "no terminal came up";
        ASSERT_TRUE(drawnWhole(*window)) << "the listing did not show";
        QProcess& app = start();
        ASSERT_TRUE(launched(app));
        captureText(app, window->adjusted(1, 1, -1, -1));
        ASSERT_TRUE(waitUntil([&] { return !clipboardText().isEmpty(); }, 30000)) << logText().toStdString();
        read.text = clipboardText();
        terminal->kill();
        terminal->waitForFinished();
    }
};

} // namespace

// Capture Text over a terminal showing ls -l of a folder like /usr (in DejaVu Sans Mono 10,
// where its rows with a one-digit link count came apart, their permissions on lines of their
// own ahead of them): the clipboard holds every row whole, on a line of its own, in order.
TEST_F(TerminalListingOnDesktop, ATextCaptureOfATerminalListingKeepsItsRowsWholeAndInOrder)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    // Folders with 2 to 136 links, a file; set times, so that ls -l shows what it showed here:
    // yesterday's with their hour (the rows that came apart), older ones with their year.
    ASSERT_NO_FATAL_FAILURE(makeEntries(
        QDir(folder.path()),
        {
            {"bin", 0, "yesterday 21:24"}, {"etc", 0, "yesterday 21:19"}, {"games", 0, "2025-05-09 08:00"},
            {"include", 93, "yesterday 21:24"}, {"lib", 64, "yesterday 21:24"}, {"local", 9, "2025-10-15 21:36"},
            {"sbin", 0, "yesterday 21:23"}, {"share", 134, "yesterday 21:24"}, {"src", 2, "2025-06-06 12:00"},
            {"README", -1, "2025-03-05 10:41"},
        }));
    ListingRead read;
    ASSERT_NO_FATAL_FAILURE(captureListing(folder.path(), QStringLiteral("-l"),
                                           {QStringLiteral("-fa"), QStringLiteral("DejaVu Sans Mono"),
                                            QStringLiteral("-fs"), QStringLiteral("10")},
                                           read));
    const tarnwick::testing::RowScores rows = tarnwick::testing::rowScores(read.truth, read.text);
    EXPECT_EQ(rows.whole, rows.rows) << "apart:\n" << rows.apart.join(u'\n').toStdString() << "\nread:\n"
                                     << read.text.toStdString();
    EXPECT_TRUE(rows.inOrder) << read.text.toStdString();
}

// Capture Text over xterm in its own font (fixed, 6x13) showing ls -la of a folder of
// ordinary files: each file's row came without its mode and link count ("root root 22517
// Dec 15 21:53 Makefile"). Every row is copied whole, in order, its mode first as shown.
TEST_F(TerminalListingOnDesktop, ATextCaptureOfFilesListedInTheTerminalsOwnFontKeepsEveryMode)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_NO_FATAL_FAILURE(makeEntries(
        QDir(folder.path()),
        {
            {"Makefile", -1, "yesterday 21:53", 22517, "644"}, {"README.md", -1, "yesterday 21:53", 3105, "644"},
            {"a.out", -1, "yesterday 21:53", 16696, "755"}, {"main.c", -1, "yesterday 21:53", 1870, "644"},
            {"notes.txt", -1, "yesterday 09:07", 64, "644"}, {"photo_0001.jpg", -1, "yesterday 21:53", 48213, "644"},
            {"script.sh", -1, "yesterday 21:53", 23174, "755"}, {"secret.key", -1, "yesterday 18:02", 512, "600"},
        }));
    ListingRead read;
    ASSERT_NO_FATAL_FAILURE(captureListing(folder.path(), QStringLiteral("-la"), {}, read));
    const tarnwick::testing::RowScores rows = tarnwick::testing::rowScores(read.truth, read.text);
    EXPECT_EQ(rows.whole, rows.rows) << "apart:\n" << rows.apart.join(u'\n').toStdString() << "\nread:\n"
                                     << read.text.toStdString();
    EXPECT_TRUE(rows.inOrder) << read.text.toStdString();
    // The first word of every line: the prompt, "total", then the modes, as shown.
    const auto firstWords = [](const QString& text) {
        QStringList words;
        for (const QString& line : tarnwick::testing::nonEmptyLines(text))
            words.append(line.section(u' ', 0, 0));
        return words;
    };
    EXPECT_EQ(firstWords(read.text), firstWords(read.truth)) << read.text.toStdString();
}

namespace {

// Every printable ASCII character, in short lines; last the characters most alike side by side.
constexpr const char* everyPrintable = "!\"#$%&'()*+,-./ 0123456789 :;<=>?@\n"
                                       "ABCDEFGHIJKLM NOPQRSTUVWXYZ [\\]^_`\n"
                                       "abcdefghijklm nopqrstuvwxyz {|}~\n"
                                       "Il1| O0o 5S 8B rn m ,. ;: '` \"\n";

constexpr bool holdsEveryPrintable(std::string_view text)
{
    for (char c = 0x20; c < 0x7f; ++c) {
        if (text.find(c) == std::string_view::npos)
            return false;
    }
    return true;
}
static_assert(holdsEveryPrintable(everyPrintable));

// A command run at a shell's prompt in a folder of these entries.
struct TerminalSession {
    const char* name;
    const char* command;
    bool inColour;  // its output carries colours
    std::vector<ListedEntry> entries;
};

void PrintTo(const TerminalSession& session, std::ostream* out)
{
    *out << session.name;
}

// The filled block at the end of the lowest line of ink: where a focused xterm draws its
// cursor after the last prompt. Empty when that line ends otherwise, as with the outline an
// xterm out of focus draws.
std::optional<QRect> solidCursorIn(const QImage& image)
{
    const auto ink = [&](int x, int y) { return qGray(image.pixel(x, y)) < 96; };
    const auto inkBetween = [&](int left, int right, int y) {
        for (int x = left; x <= right; ++x) {
            if (ink(x, y))
                return true;
        }
        return false;
    };
    int bottom = image.height() - 1;
    while (bottom >= 0 && !inkBetween(0, image.width() - 1, bottom))
        --bottom;
    if (bottom < 0)
        return std::nullopt;
    int right = image.width() - 1;
    while (!ink(right, bottom))
        --right;
    int left = right;
    while (left > 0 && ink(left - 1, bottom))
        --left;
    const auto filled = [&](int y) {
        for (int x = left; x <= right; ++x) {
            if (!ink(x, y))
                return false;
        }
        return true;
    };
    int top = bottom;
    while (top > 0 && filled(top - 1))
        --top;
    const QRect block(QPoint(left, top), QPoint(right, bottom));
    // A cell's shape, taller than wide, with the prompt's ink to its left.
    bool prompt = false;
    for (int y = top; y <= bottom && left >= 2; ++y)
        prompt = prompt || inkBetween(0, left - 2, y);
    return block.width() >= 3 && block.height() > block.width() && prompt ? std::optional(block) : std::nullopt;
}

// The true rows that no line read matches letter for letter.
QStringList rowsNotReadExactly(const QString& truth, const QString& read)
{
    const QStringList lines = tarnwick::testing::nonEmptyLines(read);
    QStringList missed;
    for (const QString& row : tarnwick::testing::nonEmptyLines(truth)) {
        if (!lines.contains(row))
            missed.append(row);
    }
    return missed;
}

class TerminalSessionOnDesktop : public TerminalListingOnDesktop, public ::testing::WithParamInterface<TerminalSession> {};

} // namespace

// What the user has on screen: xterm in its own font and border, focused, the command after a
// prompt, its output, and the next prompt with the solid cursor after it. Capture Text over
// the whole window copies every row letter for letter, the prompts included and nothing for
// the cursor.
TEST_P(TerminalSessionOnDesktop, ATextCaptureOfAFocusedTerminalCopiesEveryRowExactlyWithThePromptAndCursorInside)
{
    const TerminalSession& session = GetParam();
    // The listing is of a folder inside one of the test's own: its ".." is then the test's, not
    // the shared temporary folder, whose link count other tests change between the truth and
    // the terminal's listing.
    QTemporaryDir parent;
    ASSERT_TRUE(parent.isValid());
    ASSERT_TRUE(QDir(parent.path()).mkdir(QStringLiteral("listed")));
    const QString folder = QDir(parent.path()).filePath(QStringLiteral("listed"));
    ASSERT_NO_FATAL_FAILURE(makeEntries(QDir(folder), session.entries));
    const QString command = QString::fromLatin1(session.command);
    const QString run = QStringLiteral("cd '%1' && LC_ALL=C TZ=UTC %2").arg(folder, command);
    QByteArray shown;
    ASSERT_EQ(desktop.run(QStringLiteral("sh"), {QStringLiteral("-c"), run}, &shown), 0);
    ASSERT_EQ(shown.contains("\033["), session.inColour) << shown.toStdString();
    static const QRegularExpression escapes(QStringLiteral("\033\\[[0-9;]*[A-Za-z]"));
    const QString truth = QStringLiteral("$ ") + command + u'\n' + QString::fromUtf8(shown).remove(escapes) + QStringLiteral("$ ");

    QProcess& app = start();
    ASSERT_TRUE(launched(app));
    const int rows = int(truth.count(u'\n')) + 1;
    const auto terminal = desktop.start(
        QStringLiteral("xterm"),
        {QStringLiteral("-geometry"), QStringLiteral("80x%1+0+60").arg(rows), QStringLiteral("-e"), QStringLiteral("sh"),
         QStringLiteral("-c"), QStringLiteral("stty -echo; printf '$ %1\\n'; %2; printf '$ '; exec sleep 1000").arg(command, run)});
    const std::optional<QRect> window = terminalWindow();
    ASSERT_TRUE(window) << "no terminal came up";
    ASSERT_TRUE(drawnWhole(*window)) << "the session did not show";
    // The keyboard's focus, as a click on the terminal gives it: xterm fills its cursor.
    ASSERT_EQ(xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"),
                       QStringLiteral("xterm"), QStringLiteral("windowactivate")}),
              0);
    const brackwen::testing::X11Client x(desktop.name());
    QImage before;
    const bool focused = waitUntil([&] {
        before = x.image(*window);
        return solidCursorIn(before).has_value();
    });
    const QString picture = QDir::temp().filePath(QStringLiteral("focused-terminal-%1.png").arg(QLatin1String(session.name)));
    if (!focused)
        before.save(picture);
    ASSERT_TRUE(focused) << "no solid cursor after the last prompt: " << picture.toStdString();

    captureText(app, window->adjusted(1, 1, -1, -1));
    ASSERT_TRUE(waitUntil([&] { return !clipboardText().isEmpty(); }, 30000)) << logText().toStdString();
    const QString text = clipboardText();
    terminal->kill();
    terminal->waitForFinished();

    const tarnwick::testing::RowScores scores = tarnwick::testing::rowScores(truth, text);
    const QStringList missed = rowsNotReadExactly(truth, text);
    if (scores.exact != scores.rows || !scores.inOrder)
        before.save(picture);
    const std::string report = "\nthe terminal: " + picture.toStdString() + "\napart:\n"
        + scores.apart.join(u'\n').toStdString() + "\nnot exact:\n" + missed.join(u'\n').toStdString()
        + "\nclipboard:\n" + text.toStdString();
    EXPECT_EQ(scores.whole, scores.rows) << report;
    EXPECT_EQ(scores.exact, scores.rows) << report;
    EXPECT_TRUE(scores.inOrder) << report;
}

INSTANTIATE_TEST_SUITE_P(
    Sessions, TerminalSessionOnDesktop,
    ::testing::Values(
        // Bold blue folders and a bold green program among plain files.
        TerminalSession{"ListingInColour",
                        "ls -la --color=always",
                        true,
                        {{"src", 3, "2025-06-06 12:00"},
                         {"docs", 0, "2025-05-09 08:00"},
                         {"build.sh", -1, "2025-03-05 10:41", 912, "755"},
                         {"Makefile", -1, "2025-03-05 10:41", 22517},
                         {"README.md", -1, "2025-04-01 09:07", 3105},
                         {"notes.txt", -1, "2025-01-15 18:02", 64, "600"}}},
        TerminalSession{"EveryPrintableCharacter",
                        "cat printable.txt",
                        false,
                        {{"printable.txt", -1, "2025-03-05 10:41", 0, "644", everyPrintable}}}),
    [](const ::testing::TestParamInfo<TerminalSession>& info) { return std::string(info.param.name); });

// A brackwen without its plugins beside it still runs: a text capture says why it read
// nothing, and the application quits normally afterwards.
TEST_F(FeaturePluginsOnDesktop, WithoutItsPluginATextCaptureFailsAndTheApplicationGoesOn)
{
    QTemporaryDir alone;
    ASSERT_TRUE(alone.isValid());
    const QString program = QDir(alone.path()).filePath(QStringLiteral("brackwen"));
    ASSERT_TRUE(QFile::copy(brackwenProgram, program));
    const auto terminal = terminalShowing(QStringLiteral("NO PLUGIN"));
    apps.push_back(desktop.start(program, {}));
    QProcess& app = *apps.back();
    ASSERT_TRUE(launched(app));
    captureTextOfTheTerminal(app);

    // The capture's own failure, not the warm-up's.
    ASSERT_TRUE(waitUntil(
        [] { return logText().contains(QStringLiteral("OCR failed: text recognition is unavailable: brackwen-text.so is not in")); },
        30000))
        << logText().toStdString();
    EXPECT_FALSE(clipboardText().contains(QStringLiteral("NO PLUGIN")));
    EXPECT_EQ(app.state(), QProcess::Running) << app.readAllStandardError().toStdString();
    ::kill(pid_t(app.processId()), SIGTERM);
    ASSERT_TRUE(app.waitForFinished(10000));
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit) << app.readAllStandardError().toStdString();
    EXPECT_EQ(app.exitCode(), 0);
    terminal->kill();
    terminal->waitForFinished();
}

#pragma once

// brackwen itself, started as the user starts it, on a desktop of the test's own with a
// tray (trayer): the fixture that presses its hot keys and clicks its tray icon with
// xdotool, and reads its results from the history folder, the clipboard (xclip), the save
// folder and its log.
#include "tests/support/PrivateDesktop.h"
#include "tests/support/X11Client.h"
#include "tests/support/Xdotool.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>

namespace quillmere::testing {

using brackwen::testing::PrivateDesktop;

inline const QString brackwenProgram = QStringLiteral(BRACKWEN_EXECUTABLE);

inline QString home(const char* variable, const QString& relative)
{
    return QDir(qEnvironmentVariable(variable)).filePath(relative);
}

inline QString logFile()
{
    return home("XDG_STATE_HOME", QStringLiteral("Brackwen/brackwen.log"));
}

inline QString logText()
{
    QFile file(logFile());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

template <typename Condition>
inline bool waitUntil(Condition condition, int milliseconds = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > milliseconds)
            return false;
        QTest::qWait(50);
    }
    return true;
}

inline QStringList filesUnder(const QString& folder)
{
    QStringList files;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        files.append(it.next());
    files.sort();
    return files;
}

class BrackwenOnPrivateDesktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.failure().isEmpty()) << desktop.failure().toStdString();
        startTray();
    }

    // A tray (trayer) in a strip at the top right of the screen.
    void startTray()
    {
        tray = desktop.start(QStringLiteral("trayer"), {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"),
                                                        QStringLiteral("right"), QStringLiteral("--widthtype"),
                                                        QStringLiteral("request"), QStringLiteral("--height"), QStringLiteral("24"),
                                                        QStringLiteral("--SetDockType"), QStringLiteral("true"),
                                                        QStringLiteral("--expand"), QStringLiteral("false")});
        ASSERT_TRUE(waitUntil([&] { return xdotool({QStringLiteral("search"), QStringLiteral("--class"), QStringLiteral("trayer")}) == 0; }))
            << "trayer did not start";
    }

    void TearDown() override
    {
        apps.push_back(std::move(tray));
        for (auto& process : apps) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(5000))
                    process->kill();
            }
        }
    }

    int xdotool(const QStringList& arguments, QByteArray* output = nullptr)
    {
        return brackwen::testing::xdotool(desktop, arguments, output);
    }

    std::optional<QRect> windowGeometry(const QString& id) { return brackwen::testing::windowGeometry(desktop, id); }

    QProcess& start(const QStringList& arguments = {})
    {
        if (!firstLaunch)
            markTourFinished();
        apps.push_back(desktop.start(brackwenProgram, arguments));
        return *apps.back();
    }

    static QString defaultsFile() { return home("XDG_CONFIG_HOME", QStringLiteral("quillmere/defaults.json")); }

    static QJsonObject storedDefaults()
    {
        QFile file(defaultsFile());
        return file.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(file.readAll()).object() : QJsonObject();
    }

    // A user who has been through the welcome tour, unless the test set the general settings
    // itself: the tests of other features do not want its window over the screen.
    static void markTourFinished()
    {
        QJsonObject values = storedDefaults();
        if (values.contains(QStringLiteral("generalSettings")))
            return;
        values.insert(QStringLiteral("generalSettings"), QJsonObject{{QStringLiteral("onboardingFinished"), true}});
        QDir().mkpath(QFileInfo(defaultsFile()).path());
        QFile file(defaultsFile());
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(QJsonDocument(values).toJson());
    }

    // brackwen's windows on screen: the tray icon, the overlay's panels, the menu.
    QByteArrayList windowIds()
    {
        QByteArray ids;
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("brackwen")}, &ids);
        QByteArrayList found = ids.trimmed().split('\n');
        found.removeAll(QByteArray());
        return found;
    }

    int visibleWindows() { return int(windowIds().size()); }

    // Where those windows are, as xdotool reports them.
    QList<QRect> windowRects()
    {
        QList<QRect> rects;
        for (const QByteArray& id : windowIds()) {
            if (const std::optional<QRect> rect = windowGeometry(QString::fromLatin1(id)))
                rects.append(*rect);
        }
        return rects;
    }

    // Every window of brackwen's, shown or not, with its place: for a failure's message.
    std::string ourWindows()
    {
        QByteArray tree;
        desktop.run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}, &tree);
        QByteArrayList ours{"brackwen's windows:"};
        for (const QByteArray& line : tree.split('\n')) {
            if (!line.contains("\"brackwen\""))
                continue;
            QByteArray state;
            desktop.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::fromLatin1(line.trimmed().split(' ').first())},
                        &state);
            const qsizetype at = state.indexOf("Map State: ");
            ours.append(line.trimmed() + "  " + (at < 0 ? QByteArray("?") : state.mid(at + 11).split('\n').first()));
        }
        return ours.join('\n').toStdString() + '\n';
    }

    // Started, its icon in the tray and its hot keys taken (the launch line comes after them).
    bool launched(QProcess& app)
    {
        const bool up = trayIcon().has_value()
            && waitUntil([] { return logText().contains(QStringLiteral("[app] Launched ")); });
        EXPECT_TRUE(up) << app.readAllStandardError().toStdString() << logText().toStdString();
        return up;
    }

    static qsizetype overlaysShown() { return logText().count(QStringLiteral("[perf] Overlay up")); }

    // The overlay on screen, after `before` others since launch: its line in the log, and its
    // panel mapped over the whole screen. The line comes as the panel is asked to map; a press
    // sent before the server has mapped it falls on the desktop and is lost.
    bool overlayUp(qsizetype before = 0)
    {
        const bool up = waitUntil([&] { return overlaysShown() > before && windowOfSize(screenSize); });
        EXPECT_TRUE(up) << ourWindows() << logText().toStdString();
        return up;
    }

    // Whether brackwen has put its settings window on screen (it logs each time it does).
    bool settingsWindowShown() { return logText().contains(QStringLiteral("[settings] Settings window shown: ")); }

    // Whether one of brackwen's visible windows has this size.
    bool windowOfSize(QSize size)
    {
        const QList<QRect> rects = windowRects();
        return std::any_of(rects.begin(), rects.end(), [&](const QRect& rect) { return rect.size() == size; });
    }

    // Where brackwen's icon is in the tray, once it is there.
    std::optional<QRect> trayIconRect(int milliseconds = 10000)
    {
        std::optional<QRect> found;
        waitUntil(
            [&] {
                for (const QRect& rect : windowRects()) {
                    // The icon sits in the tray's strip at the top of the screen.
                    if (rect.width() <= 32 && rect.height() <= 32 && rect.y() < 24) {
                        found = rect;
                        return true;
                    }
                }
                return false;
            },
            milliseconds);
        return found;
    }

    // The centre of brackwen's icon in the tray, once it is there.
    std::optional<QPoint> trayIcon(int milliseconds = 10000)
    {
        const std::optional<QRect> rect = trayIconRect(milliseconds);
        return rect ? std::optional(QPoint(rect->x() + rect->width() / 2, rect->y() + rect->height() / 2)) : std::nullopt;
    }

    void drag(QPoint from, QPoint to) { ASSERT_EQ(brackwen::testing::drag(desktop, from, to), 0); }

    QImage clipboardPicture()
    {
        QByteArray png;
        desktop.run(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                                              QStringLiteral("image/png"), QStringLiteral("-o")},
                    &png);
        return QImage::fromData(png, "PNG");
    }

    // A scrolling capture is up once its four corner handles are (the tray icon is as small).
    bool scrollingSessionUp()
    {
        const bool up = waitUntil([&] {
            const QList<QRect> rects = windowRects();
            return std::count_if(rects.begin(), rects.end(), [](const QRect& rect) {
                       return rect.size() == QSize(22, 22) && rect.y() > 24;
                   }) == 4;
        });
        EXPECT_TRUE(up) << logText().toStdString();
        return up;
    }

    // Ctrl+C copies a scrolling capture's page and ends it: the page once the clipboard has
    // one of that width.
    QImage copiedScrollingPage(int width)
    {
        EXPECT_EQ(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+c")}), 0);
        QImage page;
        EXPECT_TRUE(waitUntil([&] {
            page = clipboardPicture();
            return page.width() == width;
        })) << logText().toStdString();
        return page;
    }

    static constexpr QSize screenSize{1280, 800};
    PrivateDesktop desktop{{.size = screenSize}};
    // Starts brackwen as on its very first launch, welcome tour included.
    bool firstLaunch = false;
    std::unique_ptr<QProcess> tray;
    std::vector<std::unique_ptr<QProcess>> apps;
};


} // namespace quillmere::testing

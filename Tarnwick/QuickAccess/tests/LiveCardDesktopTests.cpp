/*
 * Checks how LiveCardDesktop shows a file in a file manager, lists applications and opens files,
 * using the real session bus and desktop entries written under the home folder. A fake file
 * manager on its own thread takes the well-known bus name and records the URIs it receives, so the
 * reveal tests can compare the answers before and after it exists. They need a bus on which nobody
 * else owns that name. The application tests set their data folder through the environment, and
 * each counts on making the first GIO call of its process.
 */
#include "Tarnwick/QuickAccess/LiveCardDesktop.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTest>
#include <QThread>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

namespace tarnwick::testing {
namespace {

// A file manager on the session bus that only writes down what it was asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    // Called from the test's thread while ShowItems runs on the fake's, hence the lock; the caller
    // gets a copy.
    QStringList shown() const
    {
        QMutexLocker lock(&m_mutex);
        return m_shown;
    }

public slots:
    // The slot's name and parameters make up the bus method, a string list and a string. Renaming
    // it or changing a parameter would make the call fail.
    void ShowItems(const QStringList& uris, const QString& startupId)
    {
        Q_UNUSED(startupId);
        QMutexLocker lock(&m_mutex);
        m_shown << uris;
    }

private:
    mutable QMutex m_mutex;
    QStringList m_shown;
};

// The fake lives on a thread and a bus connection of its own, so a blocking call from the
// test's thread gets its answer.
class FileManagerThread {
public:
    FileManagerThread()
    {
        // May live on the stack because the constructor does not return before acquire() gets its
        // release. By then m_manager and m_registered are set, so the test's thread can read them.
        QSemaphore ready;
        m_context.moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(
            &m_context,
            [this, &ready] {
                // Made here and not in the constructor's thread, so that it belongs to this thread
                // and bus calls to it run here.
                m_manager = new FakeFileManager;
                QDBusConnection bus = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "fake-file-manager");
                // The object is registered before the name, so whoever finds the name on the bus
                // finds the object as well.
                m_registered = bus.registerObject(QStringLiteral("/org/freedesktop/FileManager1"), m_manager,
                                                  QDBusConnection::ExportAllSlots)
                    && bus.registerService(QStringLiteral("org.freedesktop.FileManager1"));
                ready.release();
            },
            Qt::QueuedConnection);
        ready.acquire();
    }
    ~FileManagerThread()
    {
        // Blocks until the name is given up and the fake deleted in its own thread; after quit()
        // no event loop would be left to run this.
        QMetaObject::invokeMethod(
            &m_context,
            [this] {
                QDBusConnection bus(QStringLiteral("fake-file-manager"));
                bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
                delete m_manager;
            },
            Qt::BlockingQueuedConnection);
        m_thread.quit();
        // A QThread must not be destroyed while it runs.
        m_thread.wait();
    }

    bool registered() const { return m_registered; }
    QStringList shown() const { return m_manager->shown(); }

private:
    QThread m_thread;
    QObject m_context;
    FakeFileManager* m_manager = nullptr;
    bool m_registered = false;
};

TEST(LiveCardDesktop, RevealAsksTheFileManagerOverTheSessionBus)
{
    const QUrl file = QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Shot.png"));
    EXPECT_FALSE(LiveCardDesktop::showItems(file)) << "no file manager yet";
    FileManagerThread manager;
    ASSERT_TRUE(manager.registered());
    EXPECT_TRUE(LiveCardDesktop::showItems(file));
    LiveCardDesktop().reveal(file);
    EXPECT_EQ(manager.shown(), QStringList({file.toString(), file.toString()}));
}

// No file manager on the bus and nothing that opens a folder: reveal says it showed nothing.
TEST(LiveCardDesktop, RevealWithNothingToShowTheFileAnswersAnError)
{
    const QString empty = QDir::homePath() + QStringLiteral("/no-programs");
    ASSERT_TRUE(QDir().mkpath(empty));
    // Put back for the tests that may run after this one in the same process.
    std::vector<std::pair<const char*, QByteArray>> saved;
    for (const char* name : {"PATH", "BROWSER", "DEFAULT_BROWSER", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                             "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID"}) {
        // Only variables that were set are noted, so one that was missing is not put back as an
        // empty one.
        if (qEnvironmentVariableIsSet(name))
            saved.emplace_back(name, qgetenv(name));
        qunsetenv(name);
    }
    // Runs on the early return of a failed ASSERT too.
    const auto restore = qScopeGuard([&] {
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    });
    qputenv("PATH", empty.toUtf8());
    const QUrl file = QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Shot.png"));
    EXPECT_EQ(LiveCardDesktop().reveal(file), LiveCardDesktop::noFileManager);

    FileManagerThread manager;
    ASSERT_TRUE(manager.registered());
    // PATH is still the empty folder, so this answer comes from the file manager on the bus.
    EXPECT_EQ(LiveCardDesktop().reveal(file), std::nullopt);
}

TEST(LiveCardDesktop, OpeningAFileNoApplicationTakesFails)
{
    // GIO reads the data folders once per process: set before the first call.
    const QString data = QDir::homePath() + QStringLiteral("/no-apps-data");
    QDir().mkpath(data + QStringLiteral("/applications"));
    qputenv("XDG_DATA_DIRS", data.toUtf8());
    LiveCardDesktop desktop;
    // Stops the test if GIO already knows other folders, in which case the next check would say
    // nothing about a missing application.
    ASSERT_TRUE(desktop.applications(std::nullopt, true).isEmpty());
    const QUrl movie = QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Recording.mp4"));
    EXPECT_EQ(desktop.open(movie), LiveCardDesktop::noApplication);
}

TEST(LiveCardDesktop, OpenWithListsTheApplicationsForTheTypeAndLaunchesWithTheFile)
{
    // GIO reads the data folders once per process: set before the first call.
    const QString data = QDir::homePath() + QStringLiteral("/apps-data");
    QDir().mkpath(data + QStringLiteral("/applications"));
    qputenv("XDG_DATA_DIRS", data.toUtf8());
    const QString marker = QDir::homePath() + QStringLiteral("/launched");
    const QString script = QDir::homePath() + QStringLiteral("/record.sh");
    {
        QFile out(script);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\n").arg(marker).toUtf8());
    }
    QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const auto entry = [&](const QString& id, const QString& name, const QString& types) {
        QFile out(data + QStringLiteral("/applications/") + id);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        // QString::arg fills only numbered places, so %u stays for GIO, which puts the file's URI
        // there when it launches the entry.
        out.write(QStringLiteral("[Desktop Entry]\nType=Application\nName=%1\nExec=%2 %u\nMimeType=%3\n")
                      .arg(name, script, types)
                      .toUtf8());
    };
    entry(QStringLiteral("painter.desktop"), QStringLiteral("Painter"), QStringLiteral("image/png;"));
    entry(QStringLiteral("viewer.desktop"), QStringLiteral("Viewer"), QStringLiteral("image/png;image/jpeg;"));
    entry(QStringLiteral("player.desktop"), QStringLiteral("Player"), QStringLiteral("video/mp4;"));
    {
        // What update-desktop-database writes; GIO looks types up there.
        QFile cache(data + QStringLiteral("/applications/mimeinfo.cache"));
        ASSERT_TRUE(cache.open(QIODevice::WriteOnly));
        cache.write("[MIME Cache]\nimage/png=painter.desktop;viewer.desktop;\nimage/jpeg=viewer.desktop;\n"
                    "video/mp4=player.desktop;\n");
    }

    LiveCardDesktop desktop;
    QStringList names;
    for (const auto& application : desktop.applications(std::nullopt, false))
        names << application.name;
    names.sort();
    // Viewer takes both PNG and JPEG and is listed once; Player takes neither.
    EXPECT_EQ(names, QStringList({"Painter", "Viewer"}));
    const auto movies = desktop.applications(std::nullopt, true);
    ASSERT_EQ(movies.size(), 1);
    EXPECT_EQ(movies[0].id, QStringLiteral("player.desktop"));

    const QUrl file = QUrl::fromLocalFile(QDir::homePath() + QStringLiteral("/Shot.png"));
    const auto failure = QCoro::waitFor(desktop.open(file, {QStringLiteral("painter.desktop"), {}, {}}));
    EXPECT_FALSE(failure.has_value());
    // The launched script is a process of its own, so its file can appear after open() has
    // finished: 100 waits of 20 ms, about two seconds, are allowed.
    for (int i = 0; i < 100 && !QFile::exists(marker); ++i)
        QTest::qWait(20);
    // The shell creates the file before printf writes to it, so it can exist and still be empty.
    QTest::qWait(50);
    QFile launched(marker);
    ASSERT_TRUE(launched.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(launched.readAll()).contains(QStringLiteral("Shot.png")));

    // An id with no desktop entry yields an error instead of a launch.
    EXPECT_TRUE(QCoro::waitFor(desktop.open(file, {QStringLiteral("missing.desktop"), {}, {}})).has_value());
}

} // namespace
} // namespace tarnwick::testing

#include "LiveCardDesktopTests.moc"

/*
 * Drives LiveLaunchAtLogin through a table of starting states and wishes, and checks the state it
 * returns, the state it then reports and the line it logs. It works on the real autostart path, so
 * each case clears that path before and after itself.
 */
#include "Tarnwick/Platform/System/LiveLaunchAtLogin.h"

#include "tests/support/CapturedLog.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/AutostartEntry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <mutex>

using namespace tarnwick;

namespace {


} // namespace

TEST(LiveLaunchAtLogin, LogsTheWishAndTheStateReached)
{
    struct Case {
        const char* name;
        bool enabledBefore;
        bool blocked; // a plain file where the autostart folder belongs
        bool wish;
        bool reached;
        const char* line;
    };
    // The last case tells wish and result apart: true is asked, false is reached, and the log line
    // has to show both.
    const Case cases[] = {
        {"enable", false, false, true, true, "INFO [settings] Launch at login asked true, now true"},
        {"already enabled", true, false, true, true, "INFO [settings] Launch at login asked true, now true"},
        {"disable", true, false, false, false, "INFO [settings] Launch at login asked false, now false"},
        {"refused", false, true, true, false, "INFO [settings] Launch at login asked true, now false"},
    };
    for (const Case& c : cases) {
        const QString entry = kestrin::AutostartEntry::standardFilePath();
        const QString folder = QFileInfo(entry).absolutePath();
        // The path may hold a plain file or a folder, and each of these two calls removes one kind
        // and leaves the other.
        QFile::remove(folder);
        QDir(folder).removeRecursively();
        if (c.enabledBefore) {
            ASSERT_FALSE(kestrin::AutostartEntry().write(QStringLiteral("/usr/bin/true"), QStringLiteral("x"))) << c.name;
        }
        // With a plain file in the folder's place no entry can be created beneath it, which makes
        // enabling fail.
        if (c.blocked) {
            QFile file(folder);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << c.name;
        }
        LiveLaunchAtLogin login;
        // Capturing has to start before setEnabled(), whose log line is looked for below.
        CapturedLog log;
        EXPECT_EQ(login.setEnabled(c.wish), c.reached) << c.name;
        EXPECT_EQ(login.isEnabled(), c.reached) << c.name;
        EXPECT_FALSE(login.needsApproval()) << c.name;
        EXPECT_TRUE(log.lines().contains(QString::fromUtf8(c.line))) << c.name << ": "
                                                                      << log.lines().join(QLatin1Char('\n')).toStdString();
        QFile::remove(folder);
        QDir(folder).removeRecursively();
    }
}

/*
 * Checks how the app describes itself to the shared uninstaller, and which paths the removal plan
 * draws from that description. The first test builds a configuration from hand-made sources and
 * inspects the returned value; the second registers one through configure(), reads it back from
 * Uninstaller and passes it to UninstallPlan::make. Expected paths come from AppFolders::current()
 * and the standard path functions, so they follow the environment the tests run in.
 */
#include "Tarnwick/Platform/System/BrackwenUninstall.h"

#include "KestrinKit/KestrinDiagnostics/Log.h"
#include "KestrinKit/KestrinSystem/AutostartEntry.h"
#include "KestrinKit/KestrinSystem/UninstallPlan.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Platform/Storage/LiveCaptureStore.h"

#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tarnwick;
using kestrin::Uninstaller;

TEST(BrackwenUninstall, DescribesBrackwenToTheUninstaller)
{
    const AppFolders folders = AppFolders::current();
    kestrin::AppInfo info;
    int saved = 0;
    bool recording = false;
    BrackwenUninstall::Sources sources;
    sources.saveEditors = [&] { ++saved; };
    sources.isRecording = [&] { return recording; };
    kestrin::UserDefaults defaults(QStringLiteral("/x/defaults.json"));
    sources.defaults = &defaults;
    const Uninstaller::Configuration configuration = BrackwenUninstall::configuration(sources, folders, info);

    EXPECT_EQ(configuration.appName, QStringLiteral("Brackwen"));
    EXPECT_EQ(configuration.bundleID, QStringLiteral("com.fenwold.quillmere"));
    // The data folder is the parent of the history root: path() drops the last component, so a
    // root of /a/b/history gives /a/b.
    EXPECT_EQ(configuration.dataFolders, QStringList{QFileInfo(folders.historyRoot()).path()});
    EXPECT_EQ(configuration.dataDescription, QStringLiteral("your capture history and editor projects"));
    EXPECT_TRUE(configuration.keychainServices.isEmpty());
    EXPECT_EQ(configuration.keepsNote, QStringLiteral("Screenshots and recordings you saved to your folders stay."));
    EXPECT_EQ(configuration.cacheFolders, QStringList{folders.cacheFolder()});
    EXPECT_EQ(configuration.defaults, &defaults);

    // Called with both values of the flag, and the counter must rise each time, from 0 to 2.
    configuration.prepare(true);
    configuration.prepare(false);
    EXPECT_EQ(saved, 2) << "the kept-data choice changes nothing";
    EXPECT_EQ(configuration.busyReason(), std::nullopt);
    // The lambda reads this flag by reference, so the same configuration must ask anew and change
    // its answer from none to the message.
    recording = true;
    EXPECT_EQ(configuration.busyReason(),
              QStringLiteral("A screen recording is running. Stop it — then Brackwen can be uninstalled."));
}

TEST(BrackwenUninstall, ThePlanCoversEveryPlaceBrackwenWrites)
{
    kestrin::UserDefaults defaults;
    BrackwenUninstall::configure([] {}, [] { return false; }, nullptr, &defaults);
    // Must be an ASSERT: the next line dereferences the optional, which is undefined when it is
    // empty.
    ASSERT_TRUE(Uninstaller::configuration().has_value());
    const Uninstaller::Configuration& configuration = *Uninstaller::configuration();
    EXPECT_EQ(configuration.bundleID, kestrin::AppInfo::main().bundleIdentifier);
    EXPECT_EQ(Uninstaller::menuTitle(), QStringLiteral("Uninstall ") + configuration.appName + QStringLiteral("…"));

    const kestrin::HomeFolders home = kestrin::HomeFolders::current();
    const AppFolders folders = AppFolders::current();
    const kestrin::UninstallPlan plan = kestrin::UninstallPlan::make(
        configuration, home, kestrin::UninstallPlan::AppFacts{}, false, kestrin::Log::directory(), {});

    // Compares the whole list, so a missing place, an additional one or a different order fails.
    EXPECT_EQ(plan.remove, (QStringList{folders.applicationFolder(), folders.cacheFolder(), kestrin::Log::directory(),
                                        kestrin::AutostartEntry::standardFilePath()}));
    // History and unfinished recordings have no entry of their own in the plan; they go because
    // they lie beneath the application folder. The added slash keeps a sibling such as /a/b2 from
    // passing as part of /a/b.
    EXPECT_TRUE(LiveCaptureStore::historyRoot().startsWith(folders.applicationFolder() + u'/'));
    EXPECT_TRUE(folders.recordingsInProgress().startsWith(folders.applicationFolder() + u'/'));
    EXPECT_EQ(plan.defaultsDomain, kestrin::UserDefaults::standardFilePath());
}

#include "KestrinKit/AppInfo.h"
#include "KestrinKit/KestrinChangelog/Changelog.h"
#include "KestrinKit/KestrinChangelog/ChangelogCheck.h"
#include "Quillmere/ActionRouter.h"

#include <gtest/gtest.h>

namespace quillmere {
namespace {

using kestrin::Changelog;
using kestrin::ChangelogCheck;

// The release notes shipped in the application: a malformed entry or a translation that
// lags behind fails here, before What's New shows it to anyone.
TEST(ShippedChangelog, BothFilesAreCleanAndAgree)
{
    const QString folder = QStringLiteral(":/Quillmere/changelog");
    const std::optional<Changelog> english = Changelog::bundled(folder, {QStringLiteral("en")});
    const std::optional<Changelog> russian = Changelog::bundled(folder, {QStringLiteral("ru")});
    ASSERT_TRUE(english && russian);
    EXPECT_TRUE(english->isEnglish);
    EXPECT_FALSE(russian->isEnglish);
    EXPECT_EQ(ChangelogCheck::problems(*english), QStringList());
    EXPECT_EQ(ChangelogCheck::problems(*russian), QStringList());
    EXPECT_EQ(ChangelogCheck::translationProblems(*russian, *english), QStringList());
    // The running version has its notes, at the top.
    ASSERT_FALSE(english->released().isEmpty());
    EXPECT_EQ(english->released().first().version, kestrin::AppInfo::main().shortVersion);
}

TEST(ShippedChangelog, TheApplicationReadsTheEnglishFile)
{
    const std::optional<Changelog> changelog = ActionRouter::bundledChangelog();
    ASSERT_TRUE(changelog);
    EXPECT_TRUE(changelog->isEnglish);
}

} // namespace
} // namespace quillmere

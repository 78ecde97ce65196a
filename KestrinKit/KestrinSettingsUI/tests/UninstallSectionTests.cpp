/*
 * Drives the uninstall section through two hooks, one giving the application's name and one
 * starting the uninstaller. FakeUninstaller supplies both, so a click is only counted and nothing
 * is removed; an absent name stands for a missing configuration and leaves the section without a
 * card. The last test uses the real Uninstaller instead, after resetting it.
 */
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSettingsUI/RowHint.h"
#include "KestrinKit/KestrinSettingsUI/SettingsCard.h"
#include "KestrinKit/KestrinSettingsUI/SettingsPage.h"
#include "KestrinKit/KestrinSettingsUI/UninstallRow.h"
#include "KestrinKit/KestrinSettingsUI/UninstallSection.h"
#include "KestrinKit/KestrinSystem/Uninstaller.h"

#include <QLabel>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrin;

namespace {

struct FakeUninstaller {
    std::optional<QString> appName;
    int starts = 0;

    // The hooks read this object at call time, so a name set later is seen at the next refresh;
    // the object must outlive the section.
    UninstallSection::Uninstall hooks()
    {
        return {[this] { return appName; }, [this] { ++starts; }};
    }
};

} // namespace

TEST(UninstallSection, WithoutAConfigurationThePageShowsNoCard)
{
    FakeUninstaller uninstaller;
    SettingsPage page;
    auto* section = new UninstallSection(uninstaller.hooks());
    page.addWidget(section);
    page.resize(600, 400);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    // Checked once the page is exposed: before that, a child widget reports itself as not visible
    // whatever its own state.
    EXPECT_FALSE(section->isVisible());
    EXPECT_EQ(section->card(), nullptr);

    // Configured later: the host asks again.
    uninstaller.appName = QStringLiteral("Brackwen");
    section->refresh();
    EXPECT_TRUE(section->isVisible());
    EXPECT_NE(section->card(), nullptr);
}

TEST(UninstallSection, TheRowNamesTheAppAndItsButtonStartsTheUninstaller)
{
    FakeUninstaller uninstaller;
    uninstaller.appName = QStringLiteral("Brackwen");
    UninstallSection section(uninstaller.hooks());
    section.resize(600, 80);
    section.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&section));
    ASSERT_NE(section.card(), nullptr);
    auto* row = section.findChild<UninstallRow*>();
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->title(), QStringLiteral("Uninstall Brackwen"));
    ASSERT_NE(row->subtitleHint(), nullptr);
    EXPECT_EQ(row->subtitleHint()->text(),
              QStringLiteral("The app, its settings and data — from this computer. You’ll be asked first."));
    EXPECT_EQ(row->warningHint(), nullptr);
    EXPECT_EQ(row->button()->text(), QStringLiteral("Uninstall…"));
    EXPECT_FALSE(row->button()->prominent());
    // mouseClick delivers press and release before it returns, so the count can be read at once.
    QTest::mouseClick(row->button(), Qt::LeftButton);
    EXPECT_EQ(uninstaller.starts, 1);
}

TEST(UninstallSection, TheLiveSectionFollowsTheUninstallersConfiguration)
{
    // The Uninstaller's configuration is shared by the whole process, so one left by another test
    // must be cleared first.
    Uninstaller::resetForTesting();
    UninstallSection section;
    EXPECT_EQ(section.card(), nullptr);
    EXPECT_FALSE(UninstallSection::Uninstall::live().appName().has_value());
}

/*
 * Runs real settings windows over the test catalogue and checks how they open, keep their frame
 * and close. WindowFixture owns the settings, the navigation and the defaults, and the windows it
 * makes borrow them. Two windows from one fixture therefore share the same defaults, which is how
 * a frame passes from the first to the second.
 */
#include "TestCatalogue.h"

#include "KestrinKit/KestrinSettingsUI/SettingsNavigation.h"
#include "KestrinKit/KestrinSettingsUI/SettingsWindow.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "tests/support/RunUntil.h"

#include <QAction>
#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QToolBar>

#include <gtest/gtest.h>

using namespace kestrin;
using namespace kestrin::testing;

namespace {

// Declared before the window in each test, so it is destroyed last: the shell is given callbacks
// that capture this fixture and a pointer to its navigation.
struct WindowFixture {
    TestSettings settings;
    SettingsNavigation navigation{QStringLiteral("general")};
    UserDefaults defaults;

    std::unique_ptr<QMainWindow> make()
    {
        auto* shell = new SettingsShell(
            &navigation, testBlocks(), QStringLiteral("Test"), [this] { return testSearchItems(settings); },
            [this](const QString& section) { return testPage(settings, section); });
        return SettingsWindow::make(shell, QStringLiteral("Settings"), QSize(880, 620), QSize(740, 460),
                                    QStringLiteral("Settings"), &defaults);
    }
};

} // namespace

TEST(SettingsWindow, OpensCentredWithItsToolbarAndTheSectionTitle)
{
    WindowFixture f;
    auto window = f.make();
    EXPECT_EQ(window->size(), QSize(880, 620));
    EXPECT_EQ(window->minimumSize(), QSize(740, 460));
    const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();
    // manhattanLength adds both offsets, so one pixel of rounding on each axis (1 + 1 = 2) still
    // passes.
    EXPECT_LE((window->geometry().center() - centre).manhattanLength(), 2);
    const auto toolbars = window->findChildren<QToolBar*>();
    ASSERT_EQ(toolbars.size(), 1);
    QStringList texts;
    for (QAction* action : toolbars.first()->actions())
        texts.append(action->text());
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Back"), QStringLiteral("Forward")}));

    window->show();
    EXPECT_TRUE(brackwen::testing::runUntil([&] { return window->windowTitle() == QStringLiteral("General"); }));
    f.navigation.goTo(QStringLiteral("recording"));
    EXPECT_TRUE(brackwen::testing::runUntil([&] { return window->windowTitle() == QStringLiteral("Recording"); }));
}

TEST(SettingsWindow, TheNextWindowTakesTheFrameTheUserLeft)
{
    WindowFixture f;
    // Differs from the 880x620 opening size and stays above the 740x460 minimum, so a window that
    // ignores the stored frame cannot match it.
    const QRect moved(QPoint(130, 90), QSize(900, 700));
    {
        auto window = f.make();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->setGeometry(moved);
        ASSERT_TRUE(brackwen::testing::runUntil([&] { return window->geometry() == moved; }));
        window->close();
    }
    // Flushed first, because the second UserDefaults checks what reached the file, not what the
    // first one holds in memory.
    ASSERT_TRUE(f.defaults.flush());
    UserDefaults reread(f.defaults.filePath());
    ASSERT_TRUE(reread.value(u"Settings").isString());

    auto again = f.make();
    again->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(again.get()));
    EXPECT_TRUE(brackwen::testing::runUntil([&] { return again->geometry() == moved; }))
        << again->geometry().x() << "," << again->geometry().y() << " " << again->width() << "x" << again->height();
}

TEST(SettingsWindow, ClosingOnlyHides)
{
    WindowFixture f;
    auto window = f.make();
    QPointer<QWidget> content = window->centralWidget();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_TRUE(window->close());
    // Deletions queued with deleteLater wait for the event loop; delivering them here makes a
    // window that deletes itself on close show up in the next check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // An assertion, since the lines below use the window again and must not run once its content
    // is gone.
    ASSERT_FALSE(content.isNull());
    EXPECT_FALSE(window->isVisible());
    window->show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    EXPECT_EQ(window->centralWidget(), content.data());
}

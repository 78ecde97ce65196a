#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/CaptureUI/OverlayPanels.h"
#include "tests/support/RunUntil.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include <gtest/gtest.h>

#include <sys/resource.h>

using namespace tarnwick;

TEST(OverlayPanels, APanelGivenBackServesTheNextSelectionWithoutItsContent)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = QGuiApplication::primaryScreen();
    OverlayPanels panels;
    OverlayPanels::Panel first = panels.take(screen);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->geometry(), screen->geometry());
    EXPECT_FALSE(first->isVisible());
    kestrin::FloatingPanel* const identity = first.get();
    QPointer<QWidget> content = new QLabel(QStringLiteral("snapshot"));
    first->setContent(content);
    panels.giveBack(std::move(first));
    EXPECT_EQ(panels.keptCount(), 1);

    OverlayPanels::Panel second = panels.take(screen);
    EXPECT_EQ(second.get(), identity) << "the same window, backing store and all";
    EXPECT_EQ(second->content(), nullptr) << "the last selection's view is gone";
    EXPECT_EQ(panels.keptCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(content) << "and deleted";
}

TEST(OverlayPanels, APanelThatNoLongerFitsItsScreenIsNotKept)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = QGuiApplication::primaryScreen();
    OverlayPanels panels;
    OverlayPanels::Panel panel = panels.take(screen);
    QPointer<kestrin::FloatingPanel> watched = panel.get();
    panel->setGeometry(screen->geometry().adjusted(0, 0, -10, -10));
    panels.giveBack(std::move(panel));
    EXPECT_EQ(panels.keptCount(), 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(watched);
    EXPECT_NE(panels.take(screen).get(), nullptr) << "a new one is made";
}

namespace {

// Page faults of this thread so far: memory touched for the first time costs one a page.
long pageFaults()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt;
}

} // namespace

// The first selection after launch paints a panel made ahead, in memory already touched (a
// fresh 1080p backing store costs about 40 ms in page faults on a loaded machine, 4K four
// times that).
TEST(OverlayPanels, APreparedPanelPaintsTheFirstSelectionInMemoryAlreadyTouched)
{
    ASSERT_FALSE(qEnvironmentVariableIsEmpty("DISPLAY")) << "needs an X server: run under scripts/test-desktop";
    QScreen* screen = QGuiApplication::primaryScreen();
    OverlayPanels panels;
    panels.prepare({screen});
    panels.prepare({screen});
    EXPECT_EQ(panels.keptCount(), 1) << "one a screen";

    OverlayPanels::Panel panel = panels.take(screen);
    ASSERT_TRUE(panel);
    auto* content = new QWidget;
    content->setAutoFillBackground(true);
    content->setPalette(QPalette(QColor(0, 128, 255)));
    panel->setContent(content);
    const long before = pageFaults();
    panel->orderFront();
    ASSERT_TRUE(brackwen::testing::runUntil([&] { return panel->windowHandle()->isExposed(); }));
    panel->repaint();
    const long faults = pageFaults() - before;
    const QSize pixels = screen->geometry().size() * screen->devicePixelRatio();
    const long pages = long(pixels.width()) * pixels.height() * 4 / 4096;
    EXPECT_LT(faults, pages / 10) << "of " << pages << " pages";
    panels.giveBack(std::move(panel));
}

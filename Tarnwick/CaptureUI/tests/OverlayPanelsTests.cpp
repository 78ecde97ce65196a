#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/CaptureUI/OverlayPanels.h"

#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <QScreen>

#include <gtest/gtest.h>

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

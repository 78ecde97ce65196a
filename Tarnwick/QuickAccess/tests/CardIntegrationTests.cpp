// The controller with real card windows on the test desktop.
#include "Tarnwick/QuickAccess/ThumbnailCard.h"
#include "Tarnwick/QuickAccess/ThumbnailControls.h"
#include "Tarnwick/QuickAccess/ThumbnailView.h"
#include "Tarnwick/QuickAccess/tests/QuickAccessFakes.h"
#include "KestrinKit/KestrinSystem/FloatingPanel.h"
#include "Tarnwick/SharedUI/Screens.h"
#include "tests/support/ManualSleeper.h"
#include "tests/support/RunUntil.h"

#include <QAbstractAnimation>
#include <QPushButton>
#include <QToolButton>

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <algorithm>

namespace tarnwick::testing {
namespace {

using brackwen::testing::runUntil;

// The card's slide has ended: none of its panel's animations runs.
bool settled(const ThumbnailCard& card)
{
    // The search takes in children at each depth. With no animation under the panel the answer is
    // true as well, so a card that never slid counts as settled; a test that needs the resting
    // place checks the geometry too.
    const auto animations = card.panel()->findChildren<QAbstractAnimation*>();
    return std::ranges::none_of(animations, [](const QAbstractAnimation* animation) {
        return animation->state() == QAbstractAnimation::Running;
    });
}

// Real cards under a real controller, with a fake library and desktop. The sleeper handed to each
// card is moved by hand, so a countdown ends when a test calls wake(), not by passing time.
class IntegrationTest : public ::testing::Test {
protected:
    IntegrationTest()
    {
        settings.changeQuickAccess([](QuickAccessSettings& s) { s.autoCloseSeconds = 10; });
    }

    CaptureItem capture()
    {
        CaptureItem item;
        item.record.id = QUuid::createUuid();
        return item;
    }
    ThumbnailCard* cardOf(const CaptureItem& item) const
    {
        // The cast is unchecked and holds because the factory below makes nothing but
        // ThumbnailCard. With no card for the id the result is null; the pointer does not own the
        // card.
        return static_cast<ThumbnailCard*>(controller.card(item.id()).get());
    }

    // The order of these members matters: the controller is built last from the others and
    // destroyed first, while the library, the settings and the clock still exist.
    kestrin::UserDefaults defaults{qEnvironmentVariable("XDG_CONFIG_HOME") + QStringLiteral("/quillmere/defaults.json")};
    SettingsStore settings{defaults};
    FakeLibrary library;
    FakeDesktop desktop;
    ManualSleeper clock;
    QuickAccessController controller{
        library, desktop, settings,
        [this](const CaptureItem& item, const std::optional<QImage>& thumbnail, Size size) {
            return std::make_unique<ThumbnailCard>(item, thumbnail, size, clock);
        },
        [](std::optional<quint32>) {
            return Screens::global(QGuiApplication::primaryScreen()->availableGeometry());
        }};
};

TEST_F(IntegrationTest, ACaptureShowsItsCardInEachCorner)
{
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    for (const auto corner : {QuickAccessSettings::Corner::bottomLeft, QuickAccessSettings::Corner::bottomRight}) {
        settings.changeQuickAccess([&](QuickAccessSettings& s) { s.corner = corner; });
        const CaptureItem item = capture();
        controller.show(item, QImage(400, 300, QImage::Format_ARGB32));
        ThumbnailCard* card = cardOf(item);
        ASSERT_TRUE(card);
        // QRect's right() is the last column inside, hence the + 1. On a screen 1920 wide starting
        // at 0 that is 1919 + 1 - 16 - 220 = 1684, which leaves a margin of 16 to the right of the
        // card.
        const int x = corner == QuickAccessSettings::Corner::bottomLeft ? screen.left() + 16 : screen.right() + 1 - 16 - 220;
        const QRect expected(x, screen.bottom() + 1 - 16 - 146, 220, 146);
        // The window system answers each step of the slide late: the card is where it came to
        // rest once the slide has ended and the last of those answers is in.
        EXPECT_TRUE(runUntil([&] { return settled(*card) && card->panel()->geometry() == expected; }))
            << "still sliding or elsewhere";
        EXPECT_TRUE(card->panel()->isVisible());
        EXPECT_EQ(card->panel()->geometry(), expected);
        // expected leaves no room for a second card, so this one goes before the next corner's
        // turn.
        controller.perform(QuickAccessCommand::closeAll());
    }
}

TEST_F(IntegrationTest, TheCountdownIsHeldWhileThePointerRestsOnTheCard)
{
    const CaptureItem item = capture();
    controller.show(item, std::nullopt);
    ThumbnailCard* card = cardOf(item);
    ASSERT_TRUE(card->isCounting());
    ThumbnailView* view = card->view();

    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), view->mapToGlobal(QPointF(20, 20)));
    QCoreApplication::sendEvent(view, &enter);
    EXPECT_FALSE(card->isCounting());
    clock.wake();
    // Waiting until no sleeper is left gives the next check its meaning: before that the card
    // could be there simply because its time had not run out.
    ASSERT_TRUE(runUntil([&] { return clock.waiting() == 0; })) << "the time has passed";
    ASSERT_TRUE(controller.card(item.id())) << "held while hovered";

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(view, &leave);
    EXPECT_TRUE(card->isCounting());
    EXPECT_EQ(clock.requested.back(), std::chrono::seconds(10)) << "restarted in full";
    clock.wake();
    // Looked up by id on each turn, since card may no longer point to anything once the controller
    // has closed it.
    EXPECT_TRUE(runUntil([&] { return !controller.card(item.id()); })) << "closed when the time is up";
    EXPECT_TRUE(controller.canRestore());
}

TEST_F(IntegrationTest, TheCardsButtonsReachTheLibrary)
{
    const CaptureItem item = capture();
    controller.show(item, std::nullopt);
    ThumbnailCard* card = cardOf(item);
    ASSERT_TRUE(runUntil([&] { return settled(*card); })) << "still sliding in";
    QEnterEvent enter(QPointF(20, 20), QPointF(20, 20), card->view()->mapToGlobal(QPointF(20, 20)));
    QCoreApplication::sendEvent(card->view(), &enter);
    QTest::mouseClick(card->view()->controls()->saveButton(), Qt::LeftButton);
    // The one button saves first and reveals afterwards. Its label tells when the save is through;
    // a click before that would not test the reveal.
    const auto showsTheFolder = [&] {
        return card->view()->controls()->saveButton()->text() == QStringLiteral("Show in Folder");
    };
    EXPECT_TRUE(runUntil(showsTheFolder)) << "the button did not turn to the saved file";
    ASSERT_EQ(library.saves.size(), 1u);
    QTest::mouseClick(card->view()->controls()->saveButton(), Qt::LeftButton);
    EXPECT_EQ(desktop.revealed.size(), 1u);
    QTest::mouseClick(card->view()->controls()->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(controller.card(item.id()));
}

} // namespace
} // namespace tarnwick::testing

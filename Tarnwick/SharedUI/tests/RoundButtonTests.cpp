/*
 * Checks RoundButton's size, names, drawing, hover state and click. The drawing tests place the
 * button on a red host and read single pixels from a grab of that host, which shows how the
 * translucent disc mixes with what lies behind it. Hover is driven by events sent straight to the
 * button; the click test needs an exposed window.
 */
#include "Tarnwick/SharedUI/RoundButton.h"

#include <QApplication>
#include <QEnterEvent>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// The button over a known colour, as it shows over a pin's picture.
struct OnRed {
    QWidget host;
    // Owned by host, its Qt parent, so it is not deleted here.
    RoundButton* button;

    explicit OnRed(const QString& symbol)
    {
        host.resize(40, 40);
        // Without this the host would not fill itself with the palette's window colour, and the
        // disc would not lie over red.
        host.setAutoFillBackground(true);
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, QColor(255, 0, 0));
        host.setPalette(palette);
        button = new RoundButton(symbol, QStringLiteral("Close"), &host);
        button->move(8, 8);
    }

    // Both samples take a new grab, so they show the button's present state. This one lies 7
    // points left of the centre, on the disc but beside the symbol.
    QColor disc() { return host.grab().toImage().pixelColor(8 + 5, 8 + 12); }
    QColor middle() { return host.grab().toImage().pixelColor(8 + 12, 8 + 12); }
};

} // namespace

TEST(RoundButtonTest, IsASmallRoundButtonNamedByItsTitle)
{
    RoundButton button(QStringLiteral("xmark"), QStringLiteral("Close"));
    EXPECT_EQ(button.size(), QSize(24, 24));
    EXPECT_EQ(button.sizeHint(), QSize(24, 24));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Close"));
    EXPECT_EQ(button.accessibleName(), QStringLiteral("Close"));
    EXPECT_TRUE(button.text().isEmpty()) << "the symbol only, no title shown";
}

TEST(RoundButtonTest, DrawsAWhiteSymbolOnADarkDisc)
{
    OnRed view(QStringLiteral("xmark"));
    const QColor disc = view.disc();
    // Half of 255 is 127.5. Green stays 0 because neither black nor red contains any, so green in
    // the middle comes from the white symbol.
    EXPECT_NEAR(disc.red(), 128, 3) << "black at half strength over red";
    EXPECT_EQ(disc.green(), 0);
    const QColor middle = view.middle();
    EXPECT_GT(middle.green(), 200) << "the white cross meets in the middle";
    EXPECT_EQ(view.host.grab().toImage().pixelColor(8, 8), QColor(255, 0, 0)) << "outside the disc";
}

TEST(RoundButtonTest, AnUnknownSymbolLeavesTheDiscEmpty)
{
    OnRed view(QStringLiteral("no.such.symbol"));
    EXPECT_EQ(view.middle(), view.disc());
}

TEST(RoundButtonTest, DarkensUnderThePointer)
{
    OnRed view(QStringLiteral("pencil"));
    const QColor resting = view.disc();
    QEnterEvent enter(QPointF(12, 12), QPointF(12, 12), QPointF(20, 20));
    QApplication::sendEvent(view.button, &enter);
    EXPECT_TRUE(view.button->isHovered());
    const QColor hovered = view.disc();
    // A quarter of the red is left: 255 × 0.25 = 63.75.
    EXPECT_NEAR(hovered.red(), 64, 3) << "black at three quarters over red";
    EXPECT_LT(hovered.red(), resting.red());
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view.button, &leave);
    EXPECT_FALSE(view.button->isHovered());
    EXPECT_EQ(view.disc(), resting);
}

TEST(RoundButtonTest, ClicksReachItsAction)
{
    OnRed view(QStringLiteral("xmark"));
    view.host.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view.host));
    // Has to listen before the click, because a spy records just the signals sent after its
    // creation.
    QSignalSpy clicked(view.button, &QAbstractButton::clicked);
    QTest::mouseClick(view.button, Qt::LeftButton, {}, QPoint(12, 12));
    EXPECT_EQ(clicked.count(), 1);
}

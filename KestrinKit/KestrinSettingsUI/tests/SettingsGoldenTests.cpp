/*
 * Draws a small settings page and compares it with stored golden images at scales 1 and 2. The
 * font, style and palette are pinned first, because a change in one of them would alter the
 * pixels. The page is then built from real cards and rows, styled, sized, shown, drawn into an
 * image of the wanted scale and handed to the comparison.
 */
#include "TestCatalogue.h"

#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "tests/support/GoldenImage.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTest>

#include <gtest/gtest.h>

using namespace kestrin;
using namespace kestrin::testing;

namespace {

// The look pinned for goldens: the shipped DejaVu Sans, Fusion and its light palette, put
// back afterwards for the other tests.
class PinnedLook {
public:
    PinnedLook()
        : m_font(QApplication::font())
    {
        // addApplicationFont returns -1 on failure; without this check a missing font would show
        // up as an unexplained image difference.
        EXPECT_GE(QFontDatabase::addApplicationFont(QStringLiteral(BRACKWEN_TEST_FONT)), 0);
        EXPECT_GE(QFontDatabase::addApplicationFont(QStringLiteral(BRACKWEN_TEST_BOLD_FONT)), 0);
        QFont font(QStringLiteral("DejaVu Sans"));
        // A size in pixels does not depend on the screen's DPI, as one in points would.
        font.setPixelSize(13);
        font.setHintingPreference(QFont::PreferNoHinting);
        QApplication::setFont(font);
        m_style.reset(QStyleFactory::create(QStringLiteral("Fusion")));
        m_palette = m_style->standardPalette();
        m_palette.setColor(QPalette::Highlight, QColor(0, 122, 255));
    }
    // The font is the one application-wide setting changed here; style and palette are set on
    // widgets.
    ~PinnedLook() { QApplication::setFont(m_font); }

    void apply(QWidget& widget) const
    {
        // QWidget::setStyle neither takes ownership nor reaches existing children's own styles, so
        // this object must outlive the widgets, and each child is set as well.
        widget.setStyle(m_style.get());
        for (QWidget* child : widget.findChildren<QWidget*>())
            child->setStyle(m_style.get());
        widget.setPalette(m_palette);
    }

private:
    QFont m_font;
    std::unique_ptr<QStyle> m_style;
    QPalette m_palette;
};

QImage drawn(QWidget& widget, qreal scale)
{
    // The image holds device pixels: a 460 by 300 page at scale 2 gives 920 by 600.
    QImage image((QSizeF(widget.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    widget.render(&image);
    // Set back to 1 so that the image is compared as plain pixels.
    image.setDevicePixelRatio(1);
    return image;
}

// A small page: a titled card with a switch, a pop-up and a warned row, and a footer.
void expectPageMatches(qreal scale, const QString& golden)
{
    // Declared before the page so that the page is destroyed first, while its style still exists.
    PinnedLook look;
    TestSettings settings;
    SettingsPage page;
    auto* card = new SettingsCard(QStringLiteral("Capture"), QStringLiteral("Applies to every new capture."));
    card->addRow(new ToggleRow(QStringLiteral("Play sound"), QStringLiteral("A shutter sound after each capture"),
                               settings.playSoundBinding()));
    card->addRow(new SettingRow(QStringLiteral("Self-Timer"), std::nullopt, std::nullopt, timerPicker(settings)));
    card->addRow(new SettingRow(QStringLiteral("Save folder"), std::nullopt, QStringLiteral("The folder is missing"),
                                new PillButton(QStringLiteral("Choose…"))));
    page.addWidget(card);
    // Comes after the card is added, because apply reaches just the children that exist at that
    // moment.
    look.apply(page);
    page.resize(460, 300);
    page.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    golden::expectMatches(drawn(page, scale), golden);
}

} // namespace

TEST(SettingsGolden, PageAtScale1)
{
    expectPageMatches(1, QStringLiteral("settings-page@1x"));
}

TEST(SettingsGolden, PageAtScale2)
{
    expectPageMatches(2, QStringLiteral("settings-page@2x"));
}

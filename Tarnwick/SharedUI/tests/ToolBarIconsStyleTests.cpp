#include "Tarnwick/SharedUI/ToolBarIconsStyle.h"

#include <QApplication>
#include <QCommonStyle>
#include <QFile>
#include <QStyleOption>

#include <gtest/gtest.h>

#include <vector>

using namespace tarnwick;

namespace {

bool mapsImageFormatPlugins()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("/imageformats/");
}

// The icon's pixels at that size, row by row (a picture's colour space aside).
std::vector<QRgb> pictureOf(const QIcon& icon, QSize size)
{
    const QImage image = icon.pixmap(size).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    std::vector<QRgb> pixels;
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        pixels.insert(pixels.end(), row, row + image.width());
    }
    return pixels;
}

} // namespace

// The extension buttons look as with Qt's own style, in every size it has, and making them
// loads none of Qt's image format plugins; Qt's own style loads them all.
TEST(ToolBarIconsStyle, ExtensionButtonsLookAsQtsWithoutItsImageFormatPlugins)
{
    if (mapsImageFormatPlugins())
        GTEST_SKIP() << "an earlier test of this process loaded the image format plugins";
    ToolBarIconsStyle style;
    QStyleOption rightToLeft;
    rightToLeft.direction = Qt::RightToLeft;
    struct Case {
        QStyle::StandardPixmap icon;
        const QStyleOption* option;
    };
    const Case cases[] = {
        {QStyle::SP_ToolBarHorizontalExtensionButton, nullptr},
        {QStyle::SP_ToolBarHorizontalExtensionButton, &rightToLeft},
        {QStyle::SP_ToolBarVerticalExtensionButton, nullptr},
    };
    std::vector<QIcon> ours;
    for (const Case& c : cases)
        ours.push_back(style.standardIcon(c.icon, c.option));
    EXPECT_FALSE(mapsImageFormatPlugins());

    QCommonStyle qts;
    for (size_t i = 0; i < std::size(cases); ++i) {
        const QIcon theirs = qts.standardIcon(cases[i].icon, cases[i].option);
        ASSERT_FALSE(ours[i].isNull()) << i;
        EXPECT_EQ(ours[i].availableSizes(), theirs.availableSizes()) << i;
        for (const QSize size : theirs.availableSizes())
            EXPECT_EQ(pictureOf(ours[i], size), pictureOf(theirs, size)) << i << " at " << size.width();
    }
    EXPECT_NE(pictureOf(ours[0], {16, 16}), pictureOf(ours[1], {16, 16})) << "right to left points the other way";
}

// Every other icon is the base style's.
TEST(ToolBarIconsStyle, OtherIconsAreTheBaseStyles)
{
    ToolBarIconsStyle style;
    const QIcon ours = style.standardIcon(QStyle::SP_DialogOkButton);
    const QIcon base = style.baseStyle()->standardIcon(QStyle::SP_DialogOkButton);
    EXPECT_EQ(ours.availableSizes(), base.availableSizes());
    EXPECT_EQ(pictureOf(ours, {16, 16}), pictureOf(base, {16, 16}));
}

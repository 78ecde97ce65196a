#include "Tarnwick/Platform/Text/GlyphLikeness.h"

#include <QFont>
#include <QPainter>

#include <gtest/gtest.h>

using namespace tarnwick;

namespace {

// The character as a screen shows it in the face, at a terminal's size: its ink cut to its
// tight box, 255 full ink.
QImage likenessGlyph(QChar character, const QString& family, int pixelSize)
{
    QImage canvas(3 * pixelSize, 3 * pixelSize, QImage::Format_Grayscale8);
    canvas.fill(0);
    {
        QPainter painter(&canvas);
        QFont font(family);
        font.setPixelSize(pixelSize);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(QPoint(pixelSize, 2 * pixelSize), QString(character));
    }
    QRect tight;
    for (int y = 0; y < canvas.height(); ++y) {
        for (int x = 0; x < canvas.width(); ++x) {
            if (canvas.constScanLine(y)[x] > 0)
                tight |= QRect(x, y, 1, 1);
        }
    }
    return canvas.copy(tight);
}

} // namespace

// A glyph looks more like its own character than like the one the engine takes it for, in
// faces and sizes other than the one it is measured against.
TEST(GlyphLikeness, AGlyphLooksMoreLikeItsOwnCharacterThanItsLookAlike)
{
    const std::pair<QChar, QChar> lookAlikes[] = {{u'5', u'S'}, {u'S', u'5'}, {u'6', u'G'}, {u'G', u'6'},
                                                  {u'4', u'A'}, {u'8', u'B'}, {u'B', u'8'}};
    for (const QString& family : {QStringLiteral("DejaVu Sans"), QStringLiteral("DejaVu Sans Mono")}) {
        for (const int size : {13, 15, 20}) {
            for (const auto& [own, alike] : lookAlikes) {
                const QImage glyph = likenessGlyph(own, family, size);
                EXPECT_GT(GlyphLikeness::likeness(glyph, own), GlyphLikeness::likeness(glyph, alike))
                    << family.toStdString() << " " << size << " " << QString(own).toStdString();
            }
        }
    }
}

// No glyph, or a character that draws no ink, is like nothing.
TEST(GlyphLikeness, NoInkIsLikeNothing)
{
    EXPECT_EQ(GlyphLikeness::likeness(QImage(), u'5'), 0);
    EXPECT_EQ(GlyphLikeness::likeness(likenessGlyph(u'5', QStringLiteral("DejaVu Sans"), 13), u' '), 0);
}

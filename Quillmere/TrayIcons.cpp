/*
 * Draws the tray pictures into a transparent square image of `side` pixels and wraps each as an
 * icon. The idle mark is an SVG whose shape is filled with one colour, while a recording's picture
 * stacks a tinted symbol over the elapsed time.
 */
#include "Quillmere/TrayIcons.h"

#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QFile>
#include <QFont>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>

namespace quillmere::TrayIcons {

namespace {

QImage transparentImage()
{
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels until it is filled.
    image.fill(Qt::transparent);
    return image;
}

// The biggest bold font up to `largest` pixels in which the text fits the width.
QFont fittingFont(const QString& text, int width, int largest)
{
    QFont font;
    font.setBold(true);
    // Goes down a pixel at a time; 9 is the last size tried and stays even if the text is still
    // too wide.
    for (int size = largest; size > 8; --size) {
        font.setPixelSize(size);
        if (QFontMetrics(font).horizontalAdvance(text) <= width)
            break;
    }
    return font;
}

} // namespace

QIcon idle(const QColor& color)
{
    QSvgRenderer renderer(QStringLiteral(":/Quillmere/MenuBarIcon.svg"));
    if (!renderer.isValid())
        return {};
    QImage image = transparentImage();
    QPainter painter(&image);
    renderer.render(&painter, QRectF(0, 0, side, side));
    // SourceIn keeps the fill only where the mark has already been drawn, scaled by its alpha, so
    // smooth edges survive.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), color);
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

QIcon application()
{
    // Drawn at the sizes asked for, by Qt's SVG icon engine.
    return QIcon(QStringLiteral(":/Quillmere/AppIcon.svg"));
}

QIcon recording(bool paused, const QString& elapsedText, const QColor& textColor)
{
    const QColor tint = paused ? QColor(255, 149, 0) : QColor(255, 59, 48);
    const QString symbol = paused ? QStringLiteral("pause.circle.fill") : QStringLiteral("record.circle.fill");
    // With a side of 64 the symbol takes 36 pixels, starting at x = 14, and the text gets the 28
    // rows below.
    constexpr int symbolSide = side / 2 + 4;
    QImage image = transparentImage();
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.drawImage(QPoint((side - symbolSide) / 2, 0),
                      tarnwick::SymbolIcon::image(symbol, symbolSide, tint, 1, tarnwick::SymbolIcon::Weight::bold));
    const QRect textArea(0, symbolSide, side, side - symbolSide);
    painter.setFont(fittingFont(elapsedText, side, textArea.height()));
    painter.setPen(textColor);
    painter.drawText(textArea, Qt::AlignCenter, elapsedText);
    painter.end();
    return QIcon(QPixmap::fromImage(image));
}

} // namespace quillmere::TrayIcons

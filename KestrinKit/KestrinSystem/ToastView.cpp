/*
 * Builds the widget tree of a toast and chooses its fonts, colours and line breaks. make() takes
 * the colours from the application's palette, lays out the symbol beside a column of labels on the
 * glass, and returns it already sized. The symbol's picture is tinted by tint(), and the detail
 * goes through wrapped() before it reaches its label, so its breaks are fixed by then. Nothing is
 * kept between calls except a constant list of name parts, but fonts and palette come from
 * QApplication, which must exist.
 */
#include "KestrinKit/KestrinSystem/ToastView.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QTextLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <array>
#include <cmath>

namespace kestrin {

namespace {

// The symbol's box at 18 points.
constexpr int iconSize = 16;

QColor withAlpha(QColor colour, qreal alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// A symbol is a template: its shape, filled with the tint.
QPixmap templateImage(const QIcon& icon, const QColor& tint, qreal ratio)
{
    // Rounded up to whole device pixels: a ratio of 1.5 gives 24, and 1.1 gives 17.6 and so 18.
    const int side = int(std::ceil(iconSize * ratio));
    QPixmap image(side, side);
    image.fill(Qt::transparent);
    if (icon.isNull())
        return image;
    QPainter painter(&image);
    icon.paint(&painter, image.rect());
    // SourceIn keeps the alpha already painted and replaces the colour, so the fill lands only
    // where the icon has a shape.
    painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
    painter.fillRect(image.rect(), tint);
    painter.end();
    // Set after painting: with the ratio set earlier, the painter would scale image.rect(), which
    // is in device pixels, a second time.
    image.setDevicePixelRatio(ratio);
    return image;
}

QLabel* label(const QString& text, const QFont& font, const QColor& colour, const char* name)
{
    auto* made = new QLabel(text);
    made->setObjectName(QString::fromLatin1(name));
    made->setFont(font);
    made->setTextFormat(Qt::PlainText);
    QPalette palette = made->palette();
    palette.setColor(QPalette::WindowText, colour);
    made->setPalette(palette);
    return made;
}

} // namespace

QFont ToastView::titleFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(13);
    font.setWeight(QFont::DemiBold);
    return font;
}

QFont ToastView::detailFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(11);
    font.setWeight(QFont::Normal);
    return font;
}

QColor ToastView::tint(const QString& symbol)
{
    static const std::array warnings{QStringLiteral("exclamation"), QStringLiteral("slash"),
                                     QStringLiteral("hand.raised"), QStringLiteral("xmark")};
    // A plain substring match: "xmark.circle.fill" is orange, while "checkmark.circle.fill"
    // contains none of the parts and is green.
    const bool warns = std::any_of(warnings.begin(), warnings.end(),
                                   [&](const QString& part) { return symbol.contains(part); });
    return warns ? QColor(255, 149, 0) : QColor(52, 199, 89);
}

QStringList ToastView::wrapped(const QString& text, const QFont& font, int width, int maxLines)
{
    QStringList lines;
    if (text.isEmpty() || maxLines < 1)
        return lines;
    QString prepared = text;
    // QTextLayout breaks at a line separator, not at '\n'. The swap is one character for one, so
    // positions in the layout are also valid in `text`.
    prepared.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(prepared, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // With maxLines 4 this is true at the fourth line. simplified() turns the remaining
        // newlines into spaces, so the rest fits on one line, and elidedText() leaves it whole
        // when it is short enough.
        if (lines.size() == maxLines - 1) {
            // The last allowed line takes the rest, cut to the width.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetricsF(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

std::unique_ptr<GlassView> ToastView::make(const QString& title, const QString& detail, const QString& symbol,
                                           const QIcon& icon, bool translucent)
{
    const QPalette palette = QApplication::palette();
    auto glass = std::make_unique<GlassView>(withAlpha(palette.color(QPalette::Window), 0.9), translucent);

    auto* row = new QHBoxLayout(glass.get());
    row->setContentsMargins(14, 10, 16, 10);
    row->setSpacing(10);

    auto* symbolView = new QLabel;
    symbolView->setObjectName(QStringLiteral("toastIcon"));
    symbolView->setFixedSize(iconSize, iconSize);
    symbolView->setPixmap(templateImage(icon, tint(symbol), glass->devicePixelRatioF()));
    row->addWidget(symbolView, 0, Qt::AlignVCenter);

    auto* column = new QVBoxLayout;
    column->setSpacing(2);
    const QColor text = palette.color(QPalette::WindowText);
    column->addWidget(label(title, titleFont(), text, "toastTitle"));
    if (!detail.isEmpty()) {
        QLabel* second = label(wrapped(detail, detailFont()).join(QLatin1Char('\n')), detailFont(),
                               withAlpha(text, 0.6), "toastDetail");
        second->setMaximumWidth(detailWidth);
        column->addWidget(second);
    }
    // The labels were made without a parent; adding the column to the glass's layout gives them to
    // the glass, which deletes them with itself.
    row->addLayout(column);

    // The height is known only after this. A height of 30 gives a radius of 15; a height of 50
    // would give 25 and is held at 18.
    glass->adjustSize();
    glass->setCornerRadius(std::min(glass->height() * 0.5, maxCornerRadius));
    return glass;
}

} // namespace kestrin

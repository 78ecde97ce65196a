/*
 * Lays out and paints one history tile and builds the texts it shows. The symbols are rendered
 * beforehand by Symbols::make() and handed to paint(), which works from back to front: background,
 * then preview, warning sign or spinner, then length badge, selection ring, caption row and size
 * line. The places of the warning sign and the saved mark come from functions that paint() and
 * toolTip() share, so the tooltip areas follow what is drawn. A tile keeps no state: the item,
 * preview, palette and time zone come in with the call.
 */
#include "Tarnwick/History/HistoryTile.h"

#include "Tarnwick/History/HistoryText.h"
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QCoreApplication>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace tarnwick {

namespace {

// Needs a base font sized in points: pointSizeF() is -1 for one sized in pixels, and the scaled
// size would be negative.
QFont captionFont(const QFont& base, double scale = 0.9)
{
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * scale);
    return font;
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace

// Measured with the application's default font, whereas paint() starts from the painter's font;
// the two agree while the widget keeps the default. The minimum of 14 is the one in captionLine(),
// and both must change together.
int HistoryTile::height()
{
    const QFontMetrics caption(captionFont(QFont()));
    const QFontMetrics size(captionFont(QFont(), 0.8));
    return previewHeight + rowSpacing + std::max(caption.height(), 14) + rowSpacing + size.height();
}

QString HistoryTile::length(double seconds)
{
    // Not made by this program; shown as nothing rather than a wrapped number.
    if (!std::isfinite(seconds) || std::abs(seconds) > double(std::numeric_limits<int>::max()))
        return QStringLiteral("–:––");
    const long long whole = std::llround(seconds);
    // The sign is read after rounding, so -0.4 gives "0:00" and not "-0:00". 59.6 rounds to 60
    // first and gives "1:00", never "0:60".
    const bool negative = whole < 0;
    const long long magnitude = negative ? -whole : whole;
    return QString::asprintf("%s%lld:%02lld", negative ? "-" : "", magnitude / 60, magnitude % 60);
}

QString HistoryTile::dayTitle(const QDate& date, const QDate& today)
{
    if (date == today)
        return QCoreApplication::translate("History", "Today");
    if (date == today.addDays(-1))
        return QCoreApplication::translate("History", "Yesterday");
    const QLocale locale;
    // The locale's long date without its year: weekday, day and month as it arranges them.
    QString format = locale.dateFormat(QLocale::LongFormat);
    // Takes the year with the separators on both sides. "dddd, MMMM d, yyyy" loses ", yyyy" and
    // becomes "dddd, MMMM d"; a year in the middle leaves one space, so that its neighbours do not
    // run together.
    static const QRegularExpression year(QStringLiteral("[,./\\s-]*y+[,./\\s-]*"));
    const QRegularExpressionMatch match = year.match(format);
    if (match.hasMatch()) {
        const bool atEnd = match.capturedEnd() == format.size();
        const bool atStart = match.capturedStart() == 0;
        format.replace(match.capturedStart(), match.capturedLength(), atEnd || atStart ? QString() : QStringLiteral(" "));
    }
    QString text = locale.toString(date, format.trimmed());
    // The text is empty for an invalid date, and an empty string has no first character to change.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

QString HistoryTile::captionName(const CaptureRecord& record)
{
    // An application name that is set wins even when it is an empty string; the source name is
    // used only when there is no application name.
    const std::optional<QString>& name = record.appName ? record.appName : record.sourceName;
    return name ? QStringLiteral("· ") + *name : QString();
}

QString HistoryTile::sizeText(const CaptureRecord& record)
{
    return QString::number(record.pixelWidth) + QStringLiteral(" \u00D7 ") + QString::number(record.pixelHeight);
}

QString HistoryTile::timeText(const CaptureRecord& record, const QTimeZone& zone)
{
    return QLocale().toString(record.date.toTimeZone(zone).time(), QLocale::ShortFormat);
}

QString HistoryTile::accessibleText(const CaptureItem& item, const QTimeZone& zone)
{
    QStringList parts;
    // A recording without a known duration reads "0:00", here as in the badge.
    if (item.isRecording())
        parts.append(length(item.record.duration.value_or(0)));
    parts.append(timeText(item.record, zone));
    if (const std::optional<QString>& name = item.record.appName ? item.record.appName : item.record.sourceName)
        parts.append(*name);
    if (item.isSaved())
        parts.append(historyText("Saved"));
    parts.append(sizeText(item.record));
    return parts.join(QStringLiteral(", "));
}

namespace {

constexpr int warningSide = 28;
constexpr int savedSide = 12;

// Symbols::make() renders the play symbol at this side and paint() draws it at the same one, so it
// is not rescaled. Both take it from the default font.
int playSide()
{
    return QFontMetrics(captionFont(QFont())).height() - 4;
}

// The one source of the caption row's place, for the texts in paint() and for the saved mark, so
// that they stay on the same line.
QRect captionLine(const QRect& rect, const QFont& base)
{
    const int captionTop = rect.y() + HistoryTile::previewHeight + HistoryTile::rowSpacing;
    return QRect(rect.x(), captionTop, rect.width(), std::max(QFontMetrics(captionFont(base)).height(), 14));
}

} // namespace

QRectF HistoryTile::warningRect(const QRect& rect)
{
    // Centred in the preview area alone, not in the whole tile: for a tile 200 wide at (0, 0) the
    // area is 200 by 130 and the sign starts at (86, 51).
    const QRectF box(rect.x(), rect.y(), rect.width(), previewHeight);
    return QRectF(box.center().x() - warningSide / 2.0, box.center().y() - warningSide / 2.0, warningSide,
                  warningSide);
}

QRectF HistoryTile::savedRect(const QRect& rect, const QFont& base)
{
    const QRect line = captionLine(rect, base);
    return QRectF(line.right() - savedSide, line.center().y() - savedSide / 2.0, savedSide, savedSide);
}

// `point` must be in the coordinates of `rect`, and `base` the font the tile is painted with, or
// the areas tested are not those drawn. The warning sign answers only in the unreadable state,
// since it is not drawn in the others.
std::optional<HistoryTile::ToolTip> HistoryTile::toolTip(const QRect& rect, const QFont& base, const CaptureItem& item,
                                                         Preview state, const QPoint& point)
{
    if (const QRectF warning = warningRect(rect); state == Preview::unreadable && warning.contains(point))
        return ToolTip{historyText("The file cannot be read"), warning.toAlignedRect()};
    if (const QRectF saved = savedRect(rect, base); item.isSaved() && saved.contains(point))
        return ToolTip{historyText("Saved"), saved.toAlignedRect()};
    return std::nullopt;
}

HistoryTile::Symbols HistoryTile::Symbols::make(const QPalette& palette, qreal devicePixelRatio)
{
    // The same shade as the caption text in paint(), so that the mark and the text beside it
    // match.
    const QColor secondary = palette.color(QPalette::PlaceholderText).darker(130);
    return Symbols{
        SymbolIcon::image(QStringLiteral("play.fill"), playSide(), Qt::white, devicePixelRatio),
        SymbolIcon::image(QStringLiteral("exclamationmark.triangle"), warningSide,
                          palette.color(QPalette::PlaceholderText), devicePixelRatio),
        SymbolIcon::image(QStringLiteral("checkmark.circle.fill"), savedSide, secondary, devicePixelRatio),
    };
}

void HistoryTile::paint(QPainter& painter, const QRect& rect, const CaptureItem& item, const QImage* preview,
                        Preview state, bool isSelected, const QPalette& palette, const Symbols& symbols,
                        const QTimeZone& zone, double spinnerPhase)
{
    // Hints, pens and fonts change many times below; the restore() at the end gives the painter
    // back as it came, ready for the next tile.
    painter.save();
    // Every text derives from the widget's font, never from one set for a text before it.
    const QFont base = painter.font();
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect.x(), rect.y(), rect.width(), previewHeight);
    QPainterPath outline;
    outline.addRoundedRect(box, 8, 8);
    painter.fillPath(outline, withAlpha(palette.color(QPalette::WindowText), 0.05));

    // A shown state without a usable image falls through to the spinner.
    if (state == Preview::shown && preview && !preview->isNull()) {
        const QRectF inner = box.adjusted(6, 6, -6, -6);
        // Fitted whole and centred, and enlarged when smaller than the space. In a tile 200 wide
        // the space is 188 by 118, so a 480 by 270 preview is drawn at 188 by 105.75.
        QSizeF fitted = QSizeF(preview->size()).scaled(inner.size(), Qt::KeepAspectRatio);
        const QRectF target(inner.center().x() - fitted.width() / 2, inner.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, *preview);
    } else if (state == Preview::unreadable) {
        painter.drawImage(warningRect(rect), symbols.warning);
    } else {
        // A small spinner: an arc that turns.
        QPen pen(withAlpha(palette.color(QPalette::WindowText), 0.45), 2);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        const QRectF spin(box.center().x() - 8, box.center().y() - 8, 16, 16);
        // Qt counts arcs in sixteenths of a degree, anticlockwise, so the minus sign turns the
        // spinner clockwise: a phase of 0.25 starts the 270-degree arc at -90 degrees.
        painter.drawArc(spin, int(-spinnerPhase * 360 * 16), 270 * 16);
    }

    if (item.isRecording()) {
        QFont font = captionFont(base);
        font.setWeight(QFont::DemiBold);
        font.setStyleHint(QFont::Monospace);
        const QString text = length(item.record.duration.value_or(0));
        const QFontMetrics metrics(font);
        const int iconSide = playSide();
        // Padding, symbol, gap, text, padding. The text rectangle below takes off the same
        // amounts: with a symbol of 10 and a text of 30 the badge is 56 wide, and 20 off the left
        // and 6 off the right leave 30.
        const int width = 6 + iconSide + 4 + metrics.horizontalAdvance(text) + 6;
        const int height = metrics.height() + 4;
        const QRectF badge(box.left() + 10, box.bottom() - 10 - height, width, height);
        QPainterPath capsule;
        capsule.addRoundedRect(badge, height / 2.0, height / 2.0);
        painter.fillPath(capsule, QColor(0, 0, 0, 153));
        painter.drawImage(QRectF(badge.left() + 6, badge.center().y() - iconSide / 2.0, iconSide, iconSide),
                          symbols.play);
        painter.setFont(font);
        painter.setPen(Qt::white);
        painter.drawText(badge.adjusted(6 + iconSide + 4, 0, -6, 0), Qt::AlignVCenter | Qt::AlignLeft, text);
    }

    if (isSelected) {
        QPainterPath ring;
        // Inset by half the pen's width of 2.5, so the whole stroke stays inside the preview area.
        ring.addRoundedRect(box.adjusted(1.25, 1.25, -1.25, -1.25), 7, 7);
        painter.strokePath(ring, QPen(palette.color(QPalette::Highlight), 2.5));
    }

    // Caption row: time, name, and the saved mark at the end.
    const QFont caption = captionFont(base);
    const QFontMetrics captionMetrics(caption);
    const QRect line = captionLine(rect, base);
    const int captionTop = line.top();
    const int captionHeight = line.height();
    painter.setFont(caption);
    painter.setPen(palette.color(QPalette::PlaceholderText).darker(130));
    const QString time = timeText(item.record, zone);
    const int timeWidth = captionMetrics.horizontalAdvance(time);
    painter.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, time);
    int right = line.right();
    if (item.isSaved()) {
        painter.drawImage(savedRect(rect, base), symbols.saved);
        // The mark's 12 and a gap of 4, kept free of the name.
        right -= 16;
    }
    const QString name = captionName(item.record);
    if (!name.isEmpty()) {
        const int left = line.left() + timeWidth + 4;
        // Only the name is shortened; the time keeps its full width. The width is held at zero or
        // more for a tile too narrow for both.
        const QString elided = captionMetrics.elidedText(name, Qt::ElideRight, std::max(0, right - left));
        painter.drawText(QRect(left, captionTop, std::max(0, right - left), captionHeight),
                         Qt::AlignVCenter | Qt::AlignLeft, elided);
    }

    const QFont sizeFont = captionFont(base, 0.8);
    painter.setFont(sizeFont);
    painter.setPen(palette.color(QPalette::PlaceholderText));
    const QFontMetrics sizeMetrics(sizeFont);
    painter.drawText(QRect(rect.x(), captionTop + captionHeight + rowSpacing, rect.width(), sizeMetrics.height()),
                     Qt::AlignVCenter | Qt::AlignLeft, sizeText(item.record));
    painter.restore();
}

} // namespace tarnwick

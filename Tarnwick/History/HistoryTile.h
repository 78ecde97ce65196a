#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"

#include <QDate>
#include <QImage>
#include <QRect>
#include <QString>

#include <optional>

class QFont;
class QPainter;
class QPalette;

namespace tarnwick {

// One capture of the history grid, painted: its preview (or a spinner, or the warning sign
// of an unreadable file), a play badge with the length for recordings, the selection ring,
// the time with the source application, the saved mark and the pixel size.
class HistoryTile {
public:
    enum class Preview { loading, shown, unreadable };

    // The symbols a tile draws, rendered once for a palette and pixel ratio rather than at
    // every paint of every tile.
    struct Symbols {
        QImage play;
        QImage warning;
        QImage saved;
        static Symbols make(const QPalette& palette, qreal devicePixelRatio);
    };

    static constexpr int previewHeight = 130;
    static constexpr int rowSpacing = 6;
    // Preview, caption row and size line.
    static int height();

    // Seconds as "m:ss", rounded half away from zero, with no hour field (3,725 s read 62:05).
    static QString length(double seconds);
    // "Today", "Yesterday", else the weekday, day and month without the year, capitalised.
    static QString dayTitle(const QDate& date, const QDate& today);
    // "· app", else "· source", else nothing.
    static QString captionName(const CaptureRecord& record);
    static QString sizeText(const CaptureRecord& record);
    // The capture time in the short time style.
    static QString timeText(const CaptureRecord& record, const QTimeZone& zone);
    // What assistive tools read for the tile: its texts together.
    static QString accessibleText(const CaptureItem& item, const QTimeZone& zone);

    // Where the warning sign of an unreadable file and the saved mark stand in a tile
    // painted at `rect` with the widget font `base`.
    static QRectF warningRect(const QRect& rect);
    static QRectF savedRect(const QRect& rect, const QFont& base);
    // The tooltip of the symbol under `point`, if any, with the symbol's area.
    struct ToolTip {
        QString text;
        QRect area;
    };
    static std::optional<ToolTip> toolTip(const QRect& rect, const QFont& base, const CaptureItem& item,
                                          Preview state, const QPoint& point);

    // `spinnerPhase` turns the spinner (0...1).
    static void paint(QPainter& painter, const QRect& rect, const CaptureItem& item, const QImage* preview,
                      Preview state, bool isSelected, const QPalette& palette, const Symbols& symbols,
                      const QTimeZone& zone, double spinnerPhase = 0);
};

} // namespace tarnwick

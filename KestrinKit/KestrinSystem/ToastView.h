#pragma once

#include "KestrinKit/KestrinSystem/GlassView.h"

#include <QColor>
#include <QFont>
#include <QIcon>
#include <QString>
#include <QStringList>

#include <memory>

namespace kestrin {

// The bubble of a toast: symbol, bold title and an optional grey detail of at most four
// lines, on glass with corners of half its height (a capsule) up to 18 points.
class ToastView {
public:
    ToastView() = delete;

    static constexpr int detailWidth = 320;
    static constexpr int detailLines = 4;
    static constexpr qreal maxCornerRadius = 18;

    // The view at its fitting size. The icon is drawn as a template in the symbol's tint;
    // a null icon leaves the icon's place empty.
    static std::unique_ptr<GlassView> make(const QString& title, const QString& detail, const QString& symbol,
                                           const QIcon& icon, bool translucent);

    // Orange for symbols that warn, refuse or fail ("exclamation", "slash", "hand.raised",
    // "xmark" in the name), green for every other.
    static QColor tint(const QString& symbol);

    // The detail broken into lines of at most `width` pixels; text beyond the last allowed
    // line is cut and the last line ends in an ellipsis.
    static QStringList wrapped(const QString& text, const QFont& font, int width = detailWidth,
                               int maxLines = detailLines);

    static QFont titleFont();
    static QFont detailFont();
};

} // namespace kestrin

#include "KestrinKit/KestrinSystem/ScreenLookup.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

namespace kestrin {

QScreen* ScreenLookup::underMouse()
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<QRect> frames;
    frames.reserve(screens.size());
    for (const QScreen* screen : screens)
        frames.append(screen->geometry());
    if (const auto index = indexAt(QCursor::pos(), frames))
        return screens.at(*index);
    return QGuiApplication::primaryScreen();
}

std::optional<qsizetype> ScreenLookup::indexAt(const QPoint& point, const QList<QRect>& screens)
{
    for (qsizetype i = 0; i < screens.size(); ++i) {
        if (screens.at(i).contains(point))
            return i;
    }
    return std::nullopt;
}

} // namespace kestrin

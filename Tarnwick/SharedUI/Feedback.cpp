#include "Tarnwick/SharedUI/Feedback.h"

#include "KestrinKit/KestrinSystem/Toast.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>

namespace tarnwick {

QIcon Feedback::warningIcon()
{
    QPixmap drawn(64, 64);
    drawn.fill(Qt::transparent);
    QPainter painter(&drawn);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath triangle;
    triangle.moveTo(32, 4);
    triangle.lineTo(62, 58);
    triangle.lineTo(2, 58);
    triangle.closeSubpath();
    painter.fillPath(triangle, Qt::black);
    // The exclamation mark is cut out of the triangle.
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.fillRect(QRectF(29, 22, 6, 20), Qt::transparent);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawEllipse(QRectF(29, 46, 6, 6));
    painter.end();
    return QIcon::fromTheme(QStringLiteral("dialog-warning-symbolic"),
                            QIcon::fromTheme(QStringLiteral("dialog-warning"), QIcon(drawn)));
}

void Feedback::tell(const QString& message, const QString& detail)
{
    if (message.isEmpty()) {
        QApplication::beep();
        return;
    }
    kestrin::Toast::show(message, detail, warningSymbol, warningIcon());
}

} // namespace tarnwick

#include "Tarnwick/Recording/Setup/KindSwitch.h"

#include "Tarnwick/Recording/RecordingStyle.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>

namespace tarnwick {

namespace {

constexpr int padding = 2;
constexpr int sideHeight = 26;
constexpr int sideMargin = 12;

QString title(bool gif)
{
    return gif ? QStringLiteral("GIF") : QCoreApplication::translate("Tarnwick_Recording", "Video");
}

} // namespace

KindSwitch::KindSwitch(QWidget* parent) : QWidget(parent)
{
    setFont(RecordingStyle::font(12, QFont::Medium));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QCoreApplication::translate("Tarnwick_Recording", "Video or GIF"));
    m_thumb.setDuration(200);
    m_thumb.setEasingCurve(QEasingCurve::OutBack);
    connect(&m_thumb, &QVariantAnimation::valueChanged, this, qOverload<>(&QWidget::update));
    m_thumb.setStartValue(QRectF(side(false)));
    m_thumb.setEndValue(QRectF(side(false)));
}

int KindSwitch::sideWidth(bool gif) const
{
    return fontMetrics().horizontalAdvance(title(gif)) + 2 * sideMargin;
}

QRect KindSwitch::side(bool gif) const
{
    const int x = gif ? padding + sideWidth(false) : padding;
    return QRect(x, padding, sideWidth(gif), sideHeight);
}

QSize KindSwitch::sizeHint() const
{
    return QSize(sideWidth(false) + sideWidth(true) + 2 * padding, sideHeight + 2 * padding);
}

void KindSwitch::setMakesGIF(bool gif)
{
    if (gif == m_makesGIF)
        return;
    m_makesGIF = gif;
    m_thumb.stop();
    m_thumb.setStartValue(m_thumb.currentValue().isValid() ? m_thumb.currentValue() : QVariant(QRectF(side(!gif))));
    m_thumb.setEndValue(QRectF(side(gif)));
    m_thumb.start();
    update();
}

void KindSwitch::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    if (side(false).contains(event->position().toPoint()))
        emit chosen(false);
    else if (side(true).contains(event->position().toPoint()))
        emit chosen(true);
}

void KindSwitch::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(RecordingStyle::primary(0.07));
    const QRectF whole = rect();
    painter.drawRoundedRect(whole, whole.height() / 2, whole.height() / 2);
    const QRectF thumb = m_thumb.state() == QAbstractAnimation::Running ? m_thumb.currentValue().toRectF()
                                                                        : QRectF(side(m_makesGIF));
    painter.setBrush(QColor(0, 0, 0, 31));
    painter.drawRoundedRect(thumb.translated(0, 0.5), thumb.height() / 2, thumb.height() / 2);
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(thumb, thumb.height() / 2, thumb.height() / 2);
    for (const bool gif : {false, true}) {
        painter.setPen(gif == m_makesGIF ? RecordingStyle::primary() : RecordingStyle::secondary());
        painter.drawText(side(gif), Qt::AlignCenter, title(gif));
    }
}

} // namespace tarnwick

/*
 * Shows a permission's status and offers the button that acts on it. refresh() is where the status
 * is read and the glyph, the label and the button are set from it; the constructor runs it once
 * and the monitor's statusChanged runs it again. A click just passes the permission to the
 * monitor, so the row changes when the monitor next reports, not at the click.
 */
#include "KestrinKit/KestrinSettingsUI/PermissionRow.h"

#include "KestrinKit/KestrinSettingsUI/KitText.h"
#include "KestrinKit/KestrinSettingsUI/PillButton.h"
#include "KestrinKit/KestrinSettingsUI/SettingsStyle.h"
#include "KestrinKit/KestrinSettingsUI/WrappedLabel.h"
#include "KestrinKit/KestrinSystem/PermissionsMonitor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include <cmath>

namespace kestrin {

namespace {

const QColor allowedGreen(0x34, 0xc7, 0x59);
constexpr int glyphSize = 16;

// A filled green circle with a white tick when granted, else a dashed ring.
QPixmap statusGlyph(bool granted, const QColor& ring, qreal ratio)
{
    // The size is in device pixels, rounded up so that a fractional scale cuts nothing off: 16 at
    // 1.25 gives 20, at 1.1 gives 18. With the ratio set before the painter opens, the drawing
    // below stays in 16-unit coordinates.
    QPixmap pixmap(int(std::ceil(glyphSize * ratio)), int(std::ceil(glyphSize * ratio)));
    pixmap.setDevicePixelRatio(ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF circle(1, 1, glyphSize - 2, glyphSize - 2);
    if (granted) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(allowedGreen);
        painter.drawEllipse(circle);
        QPainterPath tick;
        tick.moveTo(4.5, 8.2);
        tick.lineTo(7, 10.7);
        tick.lineTo(11.5, 5.5);
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(tick);
    } else {
        painter.setPen(QPen(ring, 1.4, Qt::DashLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle.adjusted(0.5, 0.5, -0.5, -0.5));
    }
    return pixmap;
}

} // namespace

PermissionRow::PermissionRow(SystemPermission permission, const QString& why, PermissionsMonitor* monitor,
                             WasRequested wasRequested, QWidget* parent)
    : QWidget(parent)
    , m_permission(permission)
    , m_monitor(monitor)
    , m_wasRequested(std::move(wasRequested))
    , m_glyph(new QLabel)
    , m_allowed(new QLabel(kitText("Allowed")))
    , m_button(new PillButton(QString(), true))
{
    auto* name = new QLabel(title(permission));
    name->setFont(SettingsStyle::font(13, QFont::Medium));
    auto* reason = new WrappedLabel(why);
    reason->setFont(SettingsStyle::font(11));
    SettingsStyle::setTextColor(reason, SettingsStyle::secondary(palette()));
    m_allowed->setFont(SettingsStyle::font(12));
    SettingsStyle::setTextColor(m_allowed, allowedGreen);
    m_glyph->setFixedSize(glyphSize, glyphSize);

    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    lines->addWidget(name);
    lines->addWidget(reason);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(SettingsStyle::rowPadding);
    layout->setSpacing(12);
    layout->addWidget(m_glyph, 0, Qt::AlignVCenter);
    layout->addLayout(lines, 1);
    layout->addWidget(m_allowed, 0, Qt::AlignVCenter);
    layout->addWidget(m_button, 0, Qt::AlignVCenter);

    connect(m_button, &QAbstractButton::clicked, this, [this] {
        // The QPointer is empty once the monitor is destroyed, so a row that outlives it ignores
        // the click.
        if (m_monitor)
            m_monitor->requestOrOpenSettings(m_permission);
    });
    if (m_monitor)
        connect(m_monitor, &PermissionsMonitor::statusChanged, this, &PermissionRow::refresh);
    refresh();
}

void PermissionRow::refresh()
{
    // Without a monitor the row stays on notDetermined and offers "Allow".
    m_shown = m_monitor ? m_monitor->status(m_permission) : PermissionStatus::notDetermined;
    const bool granted = m_shown == PermissionStatus::granted;
    m_glyph->setPixmap(statusGlyph(granted, SettingsStyle::secondary(palette()), devicePixelRatioF()));
    m_allowed->setVisible(granted);
    m_button->setVisible(!granted);
    // Denied alone is not enough for "Open Settings": the callback must also say that the
    // permission was asked for. Denied with an answer of false, or with no callback, still reads
    // "Allow". The callback is tested first because calling an empty std::function throws.
    const bool refusedAfterAsking =
        m_shown == PermissionStatus::denied && m_wasRequested && m_wasRequested(m_permission);
    m_button->setText(refusedAfterAsking ? kitText("Open Settings") : kitText("Allow"));
    m_button->updateGeometry();
}

} // namespace kestrin

/*
 * Lets the user see and change one stored colour, with the settings store as the only place the
 * value is kept. A click opens the dialog, pick() turns the choice into text and writes it, and
 * the store's historyChanged signal brings the repaint. Painting reads the store afresh, so
 * changes made elsewhere show up too.
 */
#include "Tarnwick/SettingsUI/CoverColorWell.h"

#include "Tarnwick/Core/Images/RGBColor.h"
#include "Tarnwick/Platform/Storage/SettingsStore.h"
#include "Tarnwick/SettingsUI/SettingsText.h"

#include <QColorDialog>
#include <QColorSpace>
#include <QPainter>

#include <algorithm>

#include <cmath>

namespace tarnwick {

CoverColorWell::CoverColorWell(SettingsStore& store, QWidget* parent) : QAbstractButton(parent), m_store(store)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setToolTip(settingsText("Color"));
    connect(&store, &SettingsStore::historyChanged, this, qOverload<>(&QWidget::update));
    connect(this, &QAbstractButton::clicked, this, [this] {
        const QColor chosen = QColorDialog::getColor(shown(m_store.history().coverColor), this, settingsText("Color"));
        // A cancelled dialog returns an invalid colour, which leaves the stored one alone.
        if (chosen.isValid())
            pick(chosen);
    });
}

QColor CoverColorWell::shown(const QString& stored)
{
    const std::optional<RGBColor> color = RGBColor::fromHex(stored);
    if (!color)
        return QColor(30, 30, 30);
    return QColor(color->red, color->green, color->blue);
}

std::optional<QString> CoverColorWell::stored(const QColor& picked)
{
    if (!picked.isValid())
        return std::nullopt;
    const QColor rgb = picked.toRgb();
    const auto byte = [](float component) {
        // Rounds to the nearest step, then clamps: 0.5 gives 128, 1.2 gives 306 and so 255, and
        // -0.1 gives 0.
        return quint8(std::clamp(std::lround(double(component) * 255.0), 0L, 255L));
    };
    // Extended-range components (outside the sRGB gamut) are clamped.
    const QColor extended = picked.toExtendedRgb();
    RGBColor color{byte(extended.redF()), byte(extended.greenF()), byte(extended.blueF())};
    if (!extended.isValid())
        color = RGBColor{quint8(rgb.red()), quint8(rgb.green()), quint8(rgb.blue())};
    return color.hex();
}

void CoverColorWell::pick(const QColor& color)
{
    const std::optional<QString> text = stored(color);
    // Texts are compared, not colours, so an unreadable stored text is replaced even when the
    // default grey is picked.
    if (!text || *text == m_store.history().coverColor)
        return;
    m_store.changeHistory([&](HistorySettings& h) { h.coverColor = *text; });
}

void CoverColorWell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The inset keeps the one-unit outline inside the widget, where it is not cut off.
    const QRectF frame = QRectF(rect()).adjusted(1, 1, -1, -1);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(shown(m_store.history().coverColor));
    if (!isEnabled())
        painter.setOpacity(0.4);
    painter.drawRoundedRect(frame, 5, 5);
}

} // namespace tarnwick

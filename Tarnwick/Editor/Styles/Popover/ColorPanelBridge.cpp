/*
 * Lends the shared colour panel to one receiver at a time. open() stores the callback, sets the
 * starting colour while nobody listens, and then registers this bridge; later changes arrive in
 * colorChanged() and go on to the callback. The panel is held by reference and must outlive the
 * bridge, whose destructor still calls it.
 */
#include "Tarnwick/Editor/Styles/Popover/ColorPanelBridge.h"

#include "Tarnwick/Editor/Styles/Popover/ColorPanel.h"

#include <QColorDialog>

#include <cmath>

namespace tarnwick {

namespace {

// Only finite components make a colour.
std::optional<QColor> sRGB(const RGBA& color)
{
    for (const double component : {color.red, color.green, color.blue, color.alpha})
        if (!std::isfinite(component))
            return std::nullopt;
    const QColor converted = color.color().toRgb();
    if (!converted.isValid())
        return std::nullopt;
    return converted;
}

} // namespace

ColorPanelBridge::ColorPanelBridge(ColorPanel& panel) : m_panel(panel) { }

ColorPanelBridge::~ColorPanelBridge()
{
    detach();
}

QColor ColorPanelBridge::shown(const RGBA& color)
{
    const auto converted = sRGB(color);
    if (!converted)
        return QColor(Qt::red);
    // Hue and saturation are kept and only the value is raised: a blue of 0.2 opens as full blue,
    // and black, having no saturation, opens as white.
    if (converted->valueF() < 0.3f)
        return QColor::fromHsvF(converted->hsvHueF(), converted->hsvSaturationF(), 1.0f, 1.0f);
    return *converted;
}

void ColorPanelBridge::open(const RGBA& color, std::function<void(const RGBA&)> onChange)
{
    m_onChange = std::move(onChange);
    QColorDialog& dialog = m_panel.dialog();
    // Showing the colour is no change of the user's: neither this bridge nor one that had
    // the panel before (another window's popover) may hear it.
    m_panel.stopListening();
    dialog.setCurrentColor(shown(color));
    m_panel.listen(this);
    dialog.show();
    dialog.raise();
}

void ColorPanelBridge::detach()
{
    // The callback is dropped in any case, but the panel is released only if this bridge still
    // holds it; otherwise another bridge would lose its reports.
    m_onChange = nullptr;
    if (m_panel.listening() == this)
        m_panel.stopListening();
}

bool ColorPanelBridge::isListening() const
{
    return m_panel.listening() == this;
}

void ColorPanelBridge::colorChanged(const QColor& color)
{
    const QColor converted = color.toRgb();
    // Without a callback, as after detach(), a report is ignored.
    if (!converted.isValid() || !m_onChange)
        return;
    m_onChange(RGBA{converted.redF(), converted.greenF(), converted.blueF(), 1});
}

} // namespace tarnwick

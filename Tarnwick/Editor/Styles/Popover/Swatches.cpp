/*
 * Lines up a swatch for each palette entry and a custom-colour button, all handing their colour to
 * the same callback.
 */
#include "Tarnwick/Editor/Styles/Popover/Swatches.h"

#include "Tarnwick/Editor/Styles/Popover/CustomColorButton.h"
#include "Tarnwick/Editor/Styles/Popover/Swatch.h"

#include <QHBoxLayout>

#include <algorithm>

namespace tarnwick {

Swatches::Swatches(std::optional<RGBA> color, ColorPanelBridge& bridge, std::function<void(const RGBA&)> pick,
                   QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(7);
    for (const RGBA& each : rgba::palette) {
        // The first palette entry equal to it, 1-based.
        const int position = int(std::find(rgba::palette.begin(), rgba::palette.end(), each) - rgba::palette.begin()) + 1;
        auto* swatch = new Swatch(each, position, color && *color == each, this);
        // Captures copies of the callback and the colour, so the connection does not depend on the
        // constructor's arguments.
        connect(swatch, &QAbstractButton::clicked, this, [pick, each] { pick(each); });
        row->addWidget(swatch);
        m_swatches.append(swatch);
    }
    // Gets the current colour even if it is in the palette, and white when there is none.
    m_custom = new CustomColorButton(color.value_or(rgba::white), bridge, pick, this);
    row->addWidget(m_custom);
    row->addStretch(1);
}

} // namespace tarnwick

#pragma once

#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QList>
#include <QWidget>

#include <functional>
#include <optional>

namespace tarnwick {

class ColorPanelBridge;
class CustomColorButton;
class Swatch;

// The eight palette colours, 7 apart, then the custom-colour button. The swatch equal to the
// current colour (all four components exactly) is marked; none is when there is no colour.
// A click hands the palette's own value to `pick`, never one that went through 8-bit channels.
class Swatches : public QWidget {
    Q_OBJECT

public:
    Swatches(std::optional<RGBA> color, ColorPanelBridge& bridge, std::function<void(const RGBA&)> pick,
             QWidget* parent = nullptr);

    const QList<Swatch*>& swatches() const { return m_swatches; }
    CustomColorButton* customButton() const { return m_custom; }

private:
    QList<Swatch*> m_swatches;
    CustomColorButton* m_custom = nullptr;
};

} // namespace tarnwick

#pragma once

#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QAbstractButton>

#include <functional>

namespace tarnwick {

class ColorPanelBridge;

// The rainbow disc beside the palette swatches: a click opens the shared colour panel on the
// current colour through the bridge, and every colour picked there goes to `pick`. A colour
// off the palette shows as a dot inside a full-size rainbow ring.
class CustomColorButton : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr int side = 20;

    CustomColorButton(const RGBA& color, ColorPanelBridge& bridge, std::function<void(const RGBA&)> pick,
                      QWidget* parent = nullptr);

    // Equal to no palette colour, all four components compared exactly.
    static bool isCustom(const RGBA& color);
    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& pos) const override;

private:
    RGBA m_color;
    ColorPanelBridge& m_bridge;
    std::function<void(const RGBA&)> m_pick;
};

} // namespace tarnwick

#pragma once

#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QWidget>

#include <optional>

namespace tarnwick {

// An optional colour as the picture-mode controls show it: a filled dot inside a ring, or,
// with no colour (the automatic choice), the half-full drop. 20 × 20 points.
class ColorDot : public QWidget {
    Q_OBJECT

public:
    static constexpr int side = 20;

    explicit ColorDot(std::optional<RGBA> color = std::nullopt, QWidget* parent = nullptr);

    const std::optional<RGBA>& color() const { return m_color; }
    void setColor(std::optional<RGBA> color);
    // Whether the automatic symbol is drawn instead of a dot.
    bool showsAutomatic() const { return !m_color.has_value(); }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<RGBA> m_color;
};

} // namespace tarnwick

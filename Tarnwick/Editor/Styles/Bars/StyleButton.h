#pragma once

#include "Tarnwick/Editor/Session/SizeLevel.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QWidget>

#include <functional>

namespace tarnwick {

// The toolbar's style button: the current colour as a dot, its diameter following the size
// level (7 to 17 points), inside a thin ring. Dimmed and deaf while nothing can be styled.
// It acts on the press.
class StyleButton : public QWidget {
    Q_OBJECT

public:
    explicit StyleButton(QWidget* parent = nullptr);

    std::function<void()> onClick;

    void update(const RGBA& color, SizeLevel size, bool enabled);
    const RGBA& color() const { return m_color; }
    SizeLevel level() const { return m_size; }
    bool isEnabled() const { return m_enabled; }
    // Points across the dot at a level.
    static double dotDiameter(SizeLevel level);
    bool accessibilityPress();

    QSize sizeHint() const override { return {32, 26}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    RGBA m_color = rgba::red;
    SizeLevel m_size = SizeLevel::medium;
    bool m_enabled = true;
};

} // namespace tarnwick

#pragma once

#include <QWidget>

#include <functional>

namespace tarnwick {

// Makes a shown view one button as a whole: the content fills the host and never sees the
// mouse; a press anywhere on the host runs the action at once. 32 × 26 points.
class ClickableHost : public QWidget {
    Q_OBJECT

public:
    ClickableHost(QWidget* content, std::function<void()> action, QWidget* parent = nullptr);

    QWidget* content() const { return m_content; }
    // The assistive press: runs the action.
    bool accessibilityPress();

    QSize sizeHint() const override { return {32, 26}; }

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QWidget* m_content;
    std::function<void()> m_action;
};

} // namespace tarnwick

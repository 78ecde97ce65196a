#pragma once

#include <QWidget>

namespace tarnwick {

// The tour's top-level window: fixed to its content's size, closable but neither resized
// nor minimised, and moved by dragging its background. Tells when it is closing.
class OnboardingWindow : public QWidget {
    Q_OBJECT

public:
    explicit OnboardingWindow(QWidget* content, QWidget* parent = nullptr);

signals:
    void closing();

protected:
    void closeEvent(QCloseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace tarnwick

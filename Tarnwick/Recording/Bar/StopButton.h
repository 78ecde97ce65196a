#pragma once

#include "Tarnwick/Recording/CircleButton.h"

namespace tarnwick {

// Stop and keep the recording: a rounded square on a faint disc.
class StopButton final : public CircleButton {
    Q_OBJECT

public:
    explicit StopButton(QWidget* parent = nullptr);

protected:
    void paintContent(QPainter& painter) override;
};

} // namespace tarnwick

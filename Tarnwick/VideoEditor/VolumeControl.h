#pragma once

#include <QWidget>

class QLabel;
class QSlider;
class QToolButton;

namespace tarnwick {

class VideoEditorModel;

// The volume row of the video editor: the sound switch, the gain slider (0 to 250 %) and the
// percentage. A gain strictly within 4 % of 100 % lands on 100 %.
class VolumeControl final : public QWidget {
    Q_OBJECT

public:
    // Slider steps per 100 %.
    static constexpr int stepsPerUnit = 1000;
    static constexpr double snapDistance = 0.04;

    explicit VolumeControl(VideoEditorModel& model, QWidget* parent = nullptr);

    QToolButton* soundSwitch() const { return m_switch; }
    QSlider* slider() const { return m_slider; }
    QLabel* percent() const { return m_percent; }

private:
    void sync();
    void gainChanged();

    VideoEditorModel& m_model;
    QToolButton* m_switch;
    QSlider* m_slider;
    QLabel* m_percent;
};

} // namespace tarnwick

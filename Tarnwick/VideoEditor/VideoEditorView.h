#pragma once

#include "Tarnwick/VideoEditor/VideoEditorActions.h"

#include <QWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace tarnwick {

class PlayerView;
class SaveModeMenu;
class SettingsStore;
class VideoEditorModel;
class VideoTimeline;
class VolumeControl;

// The content of a video editor window: a tool row (volume, save mode, Save), the control
// bar (play, position, timeline, length) and the movie below. While a save runs the content
// is disabled and a busy panel lies over it.
class VideoEditorView final : public QWidget {
    Q_OBJECT

public:
    VideoEditorView(VideoEditorModel& model, SettingsStore& settings, VideoEditorActions actions,
                    QWidget* parent = nullptr);

    // Seconds as the editor shows them: "1:15.3", "1:00:00.0"; never negative.
    static QString format(double seconds);

    QToolButton* playButton() const { return m_play; }
    QPushButton* saveButton() const { return m_save; }
    QLabel* positionText() const { return m_position; }
    QLabel* lengthText() const { return m_length; }
    VideoTimeline* timeline() const { return m_timeline; }
    VolumeControl* volume() const { return m_volume; }
    SaveModeMenu* saveMode() const { return m_saveMode; }
    PlayerView* player() const { return m_player; }
    QWidget* busyPanel() const { return m_busy; }
    QWidget* content() const { return m_content; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void syncPlay();
    void syncTimes();
    void syncWorking();
    void syncSaveHelp();

    VideoEditorModel& m_model;
    SettingsStore& m_settings;
    VideoEditorActions m_actions;
    QWidget* m_content;
    QToolButton* m_play;
    QLabel* m_position;
    VideoTimeline* m_timeline;
    QLabel* m_length;
    VolumeControl* m_volume;
    SaveModeMenu* m_saveMode;
    QPushButton* m_save;
    PlayerView* m_player;
    QWidget* m_busy;
};

} // namespace tarnwick

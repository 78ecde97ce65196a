#pragma once

#include "Tarnwick/Core/Settings/VideoSaveSettings.h"

#include <QDialog>

class QButtonGroup;
class QComboBox;
class QLabel;
class QPushButton;

namespace tarnwick {

// The small sheet in which the user sets how the video editor compresses: codec, largest
// height, quality and the container of a new file, with the expected size below. "Done"
// hands the settings back with compression on; "Cancel" (and Escape) hands nothing back.
class CompressionSheet final : public QDialog {
    Q_OBJECT

public:
    CompressionSheet(const VideoSaveSettings& options, QSize pixelSize, double length, QWidget* parent = nullptr);

    const VideoSaveSettings& options() const { return m_options; }
    QComboBox* resolution() const { return m_resolution; }
    QComboBox* quality() const { return m_quality; }
    QComboBox* format() const { return m_format; }
    QButtonGroup* codec() const { return m_codec; }
    QLabel* estimateLabel() const { return m_estimate; }
    QPushButton* doneButton() const { return m_done; }
    QPushButton* cancelButton() const { return m_cancel; }

signals:
    // The settings chosen, compression on.
    void chosen(const tarnwick::VideoSaveSettings& options);

private:
    void changed();

    VideoSaveSettings m_options;
    QSize m_pixelSize;
    double m_length;
    QButtonGroup* m_codec;
    QComboBox* m_resolution;
    QComboBox* m_quality;
    QComboBox* m_format;
    QLabel* m_estimate;
    QPushButton* m_cancel;
    QPushButton* m_done;
};

} // namespace tarnwick

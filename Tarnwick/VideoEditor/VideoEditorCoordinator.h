#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/VideoEditor/VideoEditorServices.h"

#include <QObject>

#include <functional>
#include <memory>
#include <vector>

namespace tarnwick {

class VideoEditorWindowController;

// The entry point of the video editor, made on first use and kept: at most one window per
// recording. A second open of the same recording brings its window forward with its trim and
// volume as they are; an item that is not a recording only beeps.
class VideoEditorCoordinator final : public QObject {
    Q_OBJECT

public:
    using Beep = std::function<void()>;

    explicit VideoEditorCoordinator(VideoEditorServices services, Beep beep, QObject* parent = nullptr);
    ~VideoEditorCoordinator() override;

    void open(const CaptureItem& item);

    // The open editors, oldest first.
    std::vector<VideoEditorWindowController*> windows() const;

private:
    VideoEditorServices m_services;
    Beep m_beep;
    std::vector<std::unique_ptr<VideoEditorWindowController>> m_windows;
};

} // namespace tarnwick

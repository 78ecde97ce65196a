#pragma once

#include "Tarnwick/CaptureLibrary/VideoDestination.h"
#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Platform/Media/VideoEdit.h"
#include "Tarnwick/Platform/Media/VideoEncoding.h"
#include "Tarnwick/Platform/System/AppLog.h"

#include <QImage>
#include <QList>
#include <QObject>

#include <QCoro/QCoroTask>

#include <memory>
#include <optional>

namespace tarnwick {

class MovieInspecting;
class MoviePlaying;
class VideoEditing;

// The state of one video editor window: the recording, the player that previews it, the
// kept range, the volume and sound of the saved video, the playhead, the timeline's
// thumbnails and the save under way. It keeps the trim rules (a least length, the playhead
// inside the range), loops the preview inside the range and saves through the library.
// Each field's signal is sent only when its value changed. Main thread.
class VideoEditorModel final : public QObject {
    Q_OBJECT

public:
    static constexpr double minimumLength = 0.3;
    static constexpr double playEndMargin = 0.05;
    static constexpr double timeTolerance = 0.01;
    static constexpr double gainTolerance = 0.001;
    static constexpr int thumbnailCount = 14;
    static constexpr int thumbnailPixels = 240;

    // Loading starts at once.
    VideoEditorModel(CaptureItem item, VideoEditing& library, MovieInspecting& inspector,
                     std::unique_ptr<MoviePlaying> player, QObject* parent = nullptr);
    ~VideoEditorModel() override;

    const CaptureItem& item() const { return m_item; }
    VideoEditing& library() const { return m_library; }
    MoviePlaying& player() const { return *m_player; }
    double duration() const { return m_duration; }
    double start() const { return m_start; }
    double end() const { return m_end; }
    double gain() const { return m_gain; }
    bool includesAudio() const { return m_includesAudio; }
    bool hasAudio() const { return m_hasAudio; }
    double current() const { return m_current; }
    bool isPlaying() const { return m_isPlaying; }
    bool isWorking() const { return m_isWorking; }
    const QList<QImage>& frames() const { return m_frames; }
    const std::optional<VideoEdit>& savedAsFile() const { return m_savedAsFile; }

    // Written by the volume control. The preview plays at most at full volume; more is
    // heard in the saved video only.
    void setGain(double gain);
    void setIncludesAudio(bool includes);

    VideoEdit edit() const;
    // Whether closing the window would lose changes.
    bool isEdited() const;

    void togglePlay();
    // Move a trim handle; the playhead and the picture follow it.
    void setStart(double seconds);
    void setEnd(double seconds);
    // The playhead, kept inside the range.
    void scrub(double seconds);
    // Back to the untouched edit; the playhead stays.
    void reset();
    // Before the window goes away.
    void stop();
    // True on success; a failure has been logged and told.
    QCoro::Task<bool> save(VideoEncoding encoding, VideoDestination destination);

signals:
    void itemChanged();
    void durationChanged();
    void rangeChanged();
    void gainChanged();
    void includesAudioChanged();
    void hasAudioChanged();
    void currentChanged();
    void isPlayingChanged();
    void isWorkingChanged();
    void framesChanged();

private:
    void tick(double seconds);
    void load();
    QCoro::Task<> loadMovie(quint64 generation, QString movie);
    void seekExactly(double seconds);
    void setStartValue(double value);
    void setEndValue(double value);
    void setCurrent(double value);
    void setPlaying(bool playing);
    void setWorking(bool working);
    void setDuration(double value);
    void setHasAudio(bool value);

    CaptureItem m_item;
    VideoEditing& m_library;
    MovieInspecting& m_inspector;
    std::unique_ptr<MoviePlaying> m_player;
    double m_duration = 0;
    double m_start = 0;
    double m_end = 0;
    double m_gain = 1;
    bool m_includesAudio = true;
    bool m_hasAudio = false;
    double m_current = 0;
    bool m_isPlaying = false;
    bool m_isWorking = false;
    QList<QImage> m_frames;
    // Raised by every load() and by stop(): a load of an older number gives up.
    quint64 m_loadGeneration = 0;
    bool m_observing = false;
    AppLog m_log{LogCategory::editor};
    std::optional<VideoEdit> m_savedAsFile;
};

} // namespace tarnwick

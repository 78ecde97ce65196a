/*
 * Holds the editing state of one recording and turns it into player commands and saves. Loading
 * asks the inspector for the movie's facts, sets the range to the whole length and then gathers
 * thumbnails one by one. The player's time reports drive tick(), which moves the playhead and
 * loops the preview inside the range. save() hands a snapshot of the edit to the library and,
 * after a replacement, loads the recording again. Coroutines check after each wait that the model
 * still exists, and loads also that no newer one has begun.
 */
#include "Tarnwick/VideoEditor/VideoEditorModel.h"

#include "Tarnwick/SharedUI/Feedback.h"
#include "Tarnwick/VideoEditor/MovieInspecting.h"
#include "Tarnwick/VideoEditor/MoviePlaying.h"
#include "Tarnwick/VideoEditor/VideoEditing.h"

#include <QCoreApplication>
#include <QPointer>

#include <algorithm>
#include <cmath>

namespace tarnwick {

VideoEditorModel::VideoEditorModel(CaptureItem item, VideoEditing& library, MovieInspecting& inspector,
                                   std::unique_ptr<MoviePlaying> player, QObject* parent)
    : QObject(parent), m_item(std::move(item)), m_library(library), m_inspector(inspector), m_player(std::move(player))
{
    connect(m_player.get(), &MoviePlaying::timeObserved, this, [this](double seconds) {
        if (m_observing)
            tick(seconds);
    });
    m_observing = true;
    load();
}

VideoEditorModel::~VideoEditorModel() = default;

// Keeps the full gain for the saved video but caps what the player gets: 1.5 is stored as 1.5 and
// previewed at 1.0. The player is told even when the value is unchanged.
void VideoEditorModel::setGain(double gain)
{
    if (gain != m_gain) {
        m_gain = gain;
        emit gainChanged();
    }
    m_player->setVolume(float(std::min(m_gain, 1.0)));
}

void VideoEditorModel::setIncludesAudio(bool includes)
{
    if (includes != m_includesAudio) {
        m_includesAudio = includes;
        emit includesAudioChanged();
    }
    m_player->setMuted(!m_includesAudio);
}

VideoEdit VideoEditorModel::edit() const
{
    return VideoEdit{m_start, m_end, m_gain, m_includesAudio};
}

// Small differences do not count: with a duration of 10 s, an end of 9.995 is still untouched,
// while 9.98 is an edit. Switched-off sound counts only if the movie has audio. An edit equal to
// the one last written to a new file is not unsaved either.
bool VideoEditorModel::isEdited() const
{
    const bool untouched = m_start <= timeTolerance && m_end >= m_duration - timeTolerance
                           && std::abs(m_gain - 1) <= gainTolerance && (!m_hasAudio || m_includesAudio);
    if (untouched)
        return false;
    return !(m_savedAsFile && *m_savedAsFile == edit());
}

void VideoEditorModel::seekExactly(double seconds)
{
    m_player->seek(seconds);
}

// Reports that arrive while paused are ignored, so they cannot move a playhead that was just
// scrubbed.
void VideoEditorModel::tick(double seconds)
{
    if (!m_isPlaying)
        return;
    setCurrent(seconds);
    // The player may run out of movie before a report reaches the range's end; a rate of 0 while
    // playing is therefore treated as the end too.
    const bool stoppedByItself = m_player->rate() == 0;
    if (seconds >= m_end || stoppedByItself) {
        setCurrent(m_start);
        seekExactly(m_start);
    }
    // A player that is still running simply goes on from the new position; only a stopped one is
    // started again.
    if (m_player->rate() == 0)
        m_player->play();
}

void VideoEditorModel::togglePlay()
{
    if (m_isPlaying) {
        m_player->pause();
    } else {
        // An empty range has nothing to play.
        if (m_end - m_start <= 0)
            return;
        // With a range of 2 to 8 s, a playhead at 7.96 starts over from 2, while one at 7.9 plays
        // on.
        if (m_current >= m_end - playEndMargin || m_current < m_start) {
            setCurrent(m_start);
            seekExactly(m_start);
        }
        m_player->play();
    }
    setPlaying(!m_isPlaying);
}

void VideoEditorModel::setStart(double seconds)
{
    // With the end at 10, a wish for 9.9 becomes 9.7, which leaves the least length. If the end is
    // itself below that length, the start is held at 0.
    setStartValue(std::min(std::max(seconds, 0.0), std::max(m_end - minimumLength, 0.0)));
    setCurrent(m_start);
    seekExactly(m_start);
}

void VideoEditorModel::setEnd(double seconds)
{
    // With the start at 2 in a 10 s movie, 2.1 becomes 2.3 and 12 becomes 10. A movie shorter than
    // the least length keeps its own duration as the end.
    setEndValue(std::max(std::min(seconds, m_duration), std::min(m_start + minimumLength, m_duration)));
    setCurrent(m_end);
    seekExactly(m_end);
}

void VideoEditorModel::scrub(double seconds)
{
    setCurrent(std::min(std::max(seconds, m_start), m_end));
    seekExactly(m_current);
}

void VideoEditorModel::reset()
{
    setStartValue(0);
    setEndValue(m_duration);
    setGain(1);
    setIncludesAudio(true);
}

void VideoEditorModel::stop()
{
    m_player->pause();
    setPlaying(false);
    ++m_loadGeneration;
    // From here on the player's time reports are dropped, including those that giving it an empty
    // path may cause.
    m_observing = false;
    m_player->setMovie(QString());
}

void VideoEditorModel::load()
{
    const quint64 generation = ++m_loadGeneration;
    const QString movie = m_item.historyURL.toLocalFile();
    m_player->setMovie(movie);
    if (!m_frames.isEmpty()) {
        m_frames.clear();
        emit framesChanged();
    }
    // The task is not awaited: a QCoro task starts at once and runs on after its handle is
    // dropped, so the constructor and save() do not wait for the thumbnails.
    [[maybe_unused]] auto task = loadMovie(generation, movie);
}

QCoro::Task<> VideoEditorModel::loadMovie(quint64 generation, QString movie)
{
    QPointer<VideoEditorModel> self(this);
    MovieInspecting& inspector = m_inspector;
    // Tasks are awaited by name: g++ 12 destroys a temporary in a co_await expression twice.
    QCoro::Task<std::optional<MovieInspecting::Facts>> asking = inspector.facts(movie);
    const std::optional<MovieInspecting::Facts> facts = co_await asking;
    // The pointer is tested first, because reading the generation already needs a living model.
    if (!self || generation != m_loadGeneration)
        co_return;
    const double seconds = facts ? facts->duration : 0;
    // Missing facts or a duration that is not finite and positive count as 0. The range is then
    // empty, no thumbnails are asked for and togglePlay() starts nothing.
    setDuration(std::isfinite(seconds) && seconds > 0 ? seconds : 0);
    setStartValue(0);
    setEndValue(m_duration);
    setCurrent(0);
    setHasAudio(facts && facts->hasAudio);
    if (m_duration <= 0)
        co_return;
    // Each thumbnail is taken from the middle of its slot: 28 s make 14 slots of 2 s, with
    // pictures at 1, 3 and so on up to 27 s.
    const double slot = m_duration / thumbnailCount;
    for (int i = 0; i < thumbnailCount; ++i) {
        const double time = (i + 0.5) * slot;
        const QSize largest(thumbnailPixels, thumbnailPixels);
        QCoro::Task<std::optional<QImage>> making = inspector.thumbnail(movie, time, slot * 0.5, largest);
        const std::optional<QImage> image = co_await making;
        // A picture of a load that was replaced meanwhile is dropped with it.
        if (!self || generation != m_loadGeneration)
            co_return;
        // A time without a picture is skipped, so the list can end up shorter than the number of
        // slots.
        if (image && !image->isNull()) {
            m_frames.append(*image);
            emit framesChanged();
        }
    }
}

QCoro::Task<bool> VideoEditorModel::save(VideoEncoding encoding, VideoDestination destination)
{
    QPointer<VideoEditorModel> self(this);
    setWorking(true);
    if (m_isPlaying)
        togglePlay();
    // A snapshot: what is remembered after the wait is the edit that was written, whatever the
    // fields hold by then.
    const VideoEdit edited = edit();
    VideoEditing& library = m_library;
    QCoro::Task<CaptureResult<CaptureItem>> applying = library.applyEdit(m_item, edited, encoding, destination);
    const CaptureResult<CaptureItem> result = co_await applying;
    // With the model gone no member may be touched; the caller still learns how the save ended.
    if (!self)
        co_return result.hasValue();
    if (!result) {
        Feedback::failed(QStringLiteral("Save edited video"), result.error(), m_log,
                         QCoreApplication::translate("Tarnwick_VideoEditor", "Could not save the video"));
        setWorking(false);
        co_return false;
    }
    if (destination.asNewFile()) {
        m_savedAsFile = edited;
    } else {
        if (!(result.value() == m_item)) {
            m_item = result.value();
            emit itemChanged();
        }
        // The replaced recording already contains the volume and sound choice. Left as they were,
        // they would be applied again by the next save; load() does the same for the range.
        setGain(1);
        setIncludesAudio(true);
        m_savedAsFile.reset();
        // Needed even when the item compares equal, since the movie at the same path may have new
        // contents.
        load();
    }
    setWorking(false);
    co_return true;
}

void VideoEditorModel::setStartValue(double value)
{
    if (value != m_start) {
        m_start = value;
        emit rangeChanged();
    }
}

void VideoEditorModel::setEndValue(double value)
{
    if (value != m_end) {
        m_end = value;
        emit rangeChanged();
    }
}

void VideoEditorModel::setCurrent(double value)
{
    if (value != m_current) {
        m_current = value;
        emit currentChanged();
    }
}

void VideoEditorModel::setPlaying(bool playing)
{
    if (playing != m_isPlaying) {
        m_isPlaying = playing;
        emit isPlayingChanged();
    }
}

void VideoEditorModel::setWorking(bool working)
{
    if (working != m_isWorking) {
        m_isWorking = working;
        emit isWorkingChanged();
    }
}

void VideoEditorModel::setDuration(double value)
{
    if (value != m_duration) {
        m_duration = value;
        emit durationChanged();
    }
}

void VideoEditorModel::setHasAudio(bool value)
{
    if (value != m_hasAudio) {
        m_hasAudio = value;
        emit hasAudioChanged();
    }
}

} // namespace tarnwick

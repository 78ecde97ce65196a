#pragma once

#include "Tarnwick/VideoEditor/MovieInspecting.h"
#include "Tarnwick/VideoEditor/MoviePlaying.h"
#include "Tarnwick/VideoEditor/VideoEditing.h"

#include <QTimer>

#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>

#include <map>
#include <set>
#include <vector>

namespace tarnwick::testing {

// A player that only records what it was told; its time moves when the test says so.
class FakePlayer final : public MoviePlaying {
    Q_OBJECT

public:
    void setMovie(const QString& path) override
    {
        movies.push_back(path);
        playing = false;
        time = 0;
    }
    void play() override
    {
        playing = true;
        ++plays;
    }
    void pause() override { playing = false; }
    double rate() const override { return playing ? 1 : 0; }
    void seek(double seconds) override
    {
        seeks.push_back(seconds);
        time = seconds;
    }
    double currentTime() const override { return time; }
    void setVolume(float value) override { volume = value; }
    void setMuted(bool value) override { muted = value; }
    QImage picture() const override { return {}; }
    void setPictureBounds(QSize) override { }

    // The periodic report at the player's time.
    void observe(double seconds)
    {
        time = seconds;
        emit timeObserved(seconds);
    }

    std::vector<QString> movies;
    std::vector<double> seeks;
    bool playing = false;
    int plays = 0;
    double time = 0;
    float volume = 1;
    bool muted = false;
};

// Facts and thumbnails by movie path; every request is noted.
class FakeInspector final : public MovieInspecting {
public:
    struct Request {
        QString movie;
        double seconds;
        double tolerance;
        QSize maxSize;
    };

    // Answers come through the event loop, as from the worker thread.
    QCoro::Task<std::optional<Facts>> facts(QString movie) override
    {
        ++pending;
        QCoro::Task<> waiting = turn();
        co_await waiting;
        --pending;
        const auto found = known.find(movie);
        co_return found == known.end() ? std::nullopt : std::optional<Facts>(found->second);
    }
    QCoro::Task<std::optional<QImage>> thumbnail(QString movie, double seconds, double tolerance, QSize maxSize) override
    {
        requests.push_back({movie, seconds, tolerance, maxSize});
        const int index = int(requests.size()) - 1;
        ++pending;
        QCoro::Task<> waiting = turn();
        co_await waiting;
        --pending;
        if (failing.count(index))
            co_return std::nullopt;
        QImage image(maxSize, QImage::Format_RGB32);
        image.fill(QColor::fromHsv(index * 20 % 360, 200, 200));
        image.setText(QStringLiteral("time"), QString::number(seconds));
        co_return image;
    }

    static QCoro::Task<> turn()
    {
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(0);
        co_await timer;
    }

    std::map<QString, Facts> known;
    std::vector<Request> requests;
    std::set<int> failing;
    // Requests not answered yet.
    int pending = 0;
};

// The library's video edits: the answer is set by the test; a held edit waits for release().
class FakeEditing final : public QObject, public VideoEditing {
    Q_OBJECT

public:
    struct Call {
        CaptureItem item;
        VideoEdit edit;
        VideoEncoding encoding;
        VideoDestination destination;
    };

    QCoro::Task<CaptureResult<CaptureItem>> applyEdit(CaptureItem item, VideoEdit edit, VideoEncoding encoding,
                                                      VideoDestination destination) override
    {
        calls.push_back({item, edit, encoding, destination});
        if (holding) {
            auto release = qCoro(this, &FakeEditing::released);
            co_await release;
        }
        // Made before it is returned: GCC 12 takes a result built in co_return for uninitialised.
        const CaptureResult<CaptureItem> result = failure ? CaptureResult<CaptureItem>(*failure)
                                                          : CaptureResult<CaptureItem>(answer.value_or(item));
        co_return result;
    }
    QString suggestedFileName(const CaptureItem&) const override { return QStringLiteral("Recording 2026-12-13.mov"); }
    QString saveFolder() const override { return folder; }

    void release() { emit released(); }

    std::vector<Call> calls;
    bool holding = false;
    std::optional<CaptureError> failure;
    std::optional<CaptureItem> answer;
    QString folder = QStringLiteral("/tmp/saves");

signals:
    void released();
};

} // namespace tarnwick::testing

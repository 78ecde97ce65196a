#pragma once

#include <QWidget>

#include <optional>

namespace tarnwick {

class VideoEditorModel;

// The trimming strip of the video editor: fourteen thumbnails side by side, the parts
// outside the kept range darkened, the range framed between two handles, and the playhead.
// A press or drag on the band moves the playhead; on a handle it moves that end of the
// range. The model keeps the times in order and the range long enough. Assistive tools see
// the band as a container of two adjustable handles, "Start" and "End".
class VideoTimeline final : public QWidget {
    Q_OBJECT

public:
    static constexpr int bandHeight = 40;
    static constexpr int cells = 14;
    static constexpr double cornerRadius = 8;
    static constexpr double smallestFrame = 22;
    static constexpr double handleWidth = 11;
    static constexpr double handleReach = 6;  // the hit area around a handle
    static constexpr double playheadHeight = 48;
    static constexpr double playheadWidth = 3;

    explicit VideoTimeline(VideoEditorModel& model, QWidget* parent = nullptr);

    VideoEditorModel& model() const { return m_model; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The time under x (from the band's leading edge), within the movie.
    double timeAt(double x) const;
    // Where the handles stand.
    QRectF startHandle() const;
    QRectF endHandle() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    enum class Drag { scrub, start, end };

    double xOf(double seconds) const;
    QRectF band() const;
    std::optional<Drag> handleAt(QPointF point) const;
    void dragTo(double x);

    VideoEditorModel& m_model;
    std::optional<Drag> m_drag;
};

} // namespace tarnwick

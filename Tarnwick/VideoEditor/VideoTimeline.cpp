/*
 * Draws the trimming strip and turns presses, drags and accessible steps into changes of the
 * model's start, end and current time. No time is kept here: painting and hit testing work out
 * positions from the model afresh through xOf(), and timeAt() goes the other way for the mouse. A
 * gesture writes to the model, whose signals then ask for a repaint. The widget's own state is the
 * running drag, set on press, used on move and cleared on release.
 */
#include "Tarnwick/VideoEditor/VideoTimeline.h"

#include "Tarnwick/VideoEditor/VideoEditorModel.h"
#include "Tarnwick/VideoEditor/VideoEditorText.h"
#include "Tarnwick/VideoEditor/VideoEditorView.h"
#include "Tarnwick/SharedUI/PaintedAccessible.h"

#include <QAccessibleActionInterface>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <mutex>

namespace tarnwick {

namespace {

constexpr double handleStep = 0.1;

// The band as a container of its two handles, each an adjustable element: element 0 is
// the start, element 1 the end.
class TimelineAccessible final : public PaintedAccessible {
public:
    explicit TimelineAccessible(VideoTimeline* view) : PaintedAccessible(view, QAccessible::Grouping) { }

    int elementCount() const override { return 2; }
    QAccessible::Role elementRole(int) const override { return QAccessible::Slider; }
    QString elementText(int index, QAccessible::Text kind) const override
    {
        if (kind == QAccessible::Name)
            return index == 0 ? videoEditorText("Start") : videoEditorText("End");
        if (kind == QAccessible::Value)
            return VideoEditorView::format(time(index));
        return {};
    }
    QRect elementRect(int index) const override
    {
        return (index == 0 ? view()->startHandle() : view()->endHandle()).toAlignedRect();
    }
    QAccessible::State elementState(int) const override
    {
        QAccessible::State state;
        state.disabled = !view()->isEnabled();
        return state;
    }
    QStringList elementActions(int) const override
    {
        return {QAccessibleActionInterface::increaseAction(), QAccessibleActionInterface::decreaseAction()};
    }
    void doElementAction(int index, const QString& action) override
    {
        if (!view()->isEnabled())
            return;
        // The sum is passed on unclamped, since limits are the model's work. An action other than
        // the increase counts as a decrease.
        const double step = action == QAccessibleActionInterface::increaseAction() ? handleStep : -handleStep;
        VideoEditorModel& model = view()->model();
        index == 0 ? model.setStart(model.start() + step) : model.setEnd(model.end() + step);
    }

private:
    VideoTimeline* view() const { return static_cast<VideoTimeline*>(widget()); }
    double time(int index) const { return index == 0 ? view()->model().start() : view()->model().end(); }
};

QAccessibleInterface* makeTimelineAccessible(const QString& className, QObject* object)
{
    // The cast below rests on this name match; null for other classes lets Qt go on to its other
    // factories.
    if (className == QLatin1StringView(VideoTimeline::staticMetaObject.className()))
        return new TimelineAccessible(static_cast<VideoTimeline*>(object));
    return nullptr;
}

// A rectangle rounded only on its leading (left) or trailing side, drawn as one outline
// (no path arithmetic on the thin slivers a range near the ends gives).
QPainterPath sideRounded(const QRectF& rect, bool leading, double radius)
{
    QPainterPath path;
    if (!(rect.width() > 0) || !(rect.height() > 0))
        return path;
    // The corner shrinks with a thin rectangle: an 11 by 40 handle keeps radius 8, a sliver 3 wide
    // gets 3, so the arc stays inside the far side.
    const double r = std::min({radius, rect.width(), rect.height() / 2});
    const double d = 2 * r;
    if (leading) {
        path.moveTo(rect.right(), rect.top());
        path.lineTo(rect.left() + r, rect.top());
        // Qt counts arc angles anticlockwise from three o'clock, so 90 plus 90 runs from the top
        // to the left; the trailing side sweeps by minus 90 to run clockwise.
        path.arcTo(QRectF(rect.left(), rect.top(), d, d), 90, 90);
        path.lineTo(rect.left(), rect.bottom() - r);
        path.arcTo(QRectF(rect.left(), rect.bottom() - d, d, d), 180, 90);
        path.lineTo(rect.right(), rect.bottom());
    } else {
        path.moveTo(rect.left(), rect.top());
        path.lineTo(rect.right() - r, rect.top());
        path.arcTo(QRectF(rect.right() - d, rect.top(), d, d), 90, -90);
        path.lineTo(rect.right(), rect.bottom() - r);
        path.arcTo(QRectF(rect.right() - d, rect.bottom() - d, d, d), 0, -90);
        path.lineTo(rect.left(), rect.bottom());
    }
    path.closeSubpath();
    return path;
}

} // namespace

VideoTimeline::VideoTimeline(VideoEditorModel& model, QWidget* parent) : QWidget(parent), m_model(model)
{
    static std::once_flag accessible;
    std::call_once(accessible, [] { QAccessible::installFactory(makeTimelineAccessible); });
    setObjectName(QStringLiteral("videoTimeline"));
    setAccessibleName(videoEditorText("Timeline"));
    // Without tracking, moves arrive only while a button is down, and the cursor could not change
    // on hovering over a handle.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    const auto redraw = [this] { update(); };
    connect(&model, &VideoEditorModel::durationChanged, this, redraw);
    connect(&model, &VideoEditorModel::rangeChanged, this, redraw);
    connect(&model, &VideoEditorModel::currentChanged, this, redraw);
    connect(&model, &VideoEditorModel::framesChanged, this, redraw);
}

QSize VideoTimeline::sizeHint() const
{
    // The playhead is taller than the band and so sets the height: 48 leaves 4 pixels above and
    // below the band's 40.
    return QSize(400, int(playheadHeight));
}

QSize VideoTimeline::minimumSizeHint() const
{
    return QSize(int(2 * smallestFrame), int(playheadHeight));
}

QRectF VideoTimeline::band() const
{
    return QRectF(0, (height() - bandHeight) / 2.0, width(), bandHeight);
}

double VideoTimeline::xOf(double seconds) const
{
    const double duration = m_model.duration();
    // A duration of zero puts every time at 0 instead of dividing by it. With 10 s over 400
    // pixels, 2.5 s stands at 100.
    return duration > 0 ? width() * seconds / duration : 0;
}

double VideoTimeline::timeAt(double x) const
{
    const double w = width();
    if (w <= 0)
        return 0;
    return std::clamp(x / w, 0.0, 1.0) * m_model.duration();
}

QRectF VideoTimeline::startHandle() const
{
    // The handle reaches inwards from its time: its left edge marks the start, as the end handle's
    // right edge marks the end.
    return QRectF(xOf(m_model.start()), band().top(), handleWidth, bandHeight);
}

QRectF VideoTimeline::endHandle() const
{
    const double startX = xOf(m_model.start());
    // On a short range the end handle is pushed right to sit beside the start handle, not over it:
    // start at 100 and end at 110 give max(99, 111), so it spans 111 to 122, where the frame of
    // least width 22 ends too.
    const double x = std::max(xOf(m_model.end()) - handleWidth, startX + handleWidth);
    return QRectF(x, band().top(), handleWidth, bandHeight);
}

std::optional<VideoTimeline::Drag> VideoTimeline::handleAt(QPointF point) const
{
    // The reach makes the two areas overlap on a short range, and the first test wins: with
    // handles at 100 and 111, x = 108 takes the end.
    const QMarginsF reach(handleReach, handleReach, handleReach, handleReach);
    // The end handle lies above the start handle.
    if (endHandle().marginsAdded(reach).contains(point))
        return Drag::end;
    if (startHandle().marginsAdded(reach).contains(point))
        return Drag::start;
    return std::nullopt;
}

void VideoTimeline::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF strip = band();
    const QColor text = palette().color(QPalette::WindowText);

    // Thumbnails, each filling its cell.
    QPainterPath clip;
    clip.addRoundedRect(strip, cornerRadius, cornerRadius);
    painter.save();
    painter.setClipPath(clip);
    const double cellWidth = strip.width() / cells;
    const QList<QImage>& frames = m_model.frames();
    QColor placeholder = text;
    placeholder.setAlphaF(0.08f);
    for (int i = 0; i < cells; ++i) {
        const QRectF cell(strip.left() + i * cellWidth, strip.top(), cellWidth, strip.height());
        if (i < frames.size() && !frames[i].isNull()) {
            const QImage& image = frames[i];
            // The larger ratio fills the cell and lets the rest overhang: a 160 by 120 image in a
            // cell 28.6 by 40 has ratios 0.18 and 0.33, so it is drawn 53.3 by 40 and loses its
            // sides.
            const double scale = std::max(cell.width() / image.width(), cell.height() / image.height());
            const QSizeF drawn(image.width() * scale, image.height() * scale);
            QRectF target(QPointF(), drawn);
            target.moveCenter(cell.center());
            painter.save();
            // Intersecting keeps the rounded clip of the strip; replacing it would square off the
            // outer thumbnails.
            painter.setClipRect(cell, Qt::IntersectClip);
            painter.drawImage(target, image);
            painter.restore();
        } else {
            painter.fillRect(cell, placeholder);
        }
    }
    painter.restore();

    // Outside the range, darkened; the range framed.
    const double startX = xOf(m_model.start());
    const double endX = xOf(m_model.end());
    const QColor dim(0, 0, 0, int(0.45 * 255));
    painter.fillPath(sideRounded(QRectF(0, strip.top(), std::max(startX, 0.0), bandHeight), true, cornerRadius), dim);
    painter.fillPath(sideRounded(QRectF(endX, strip.top(), std::max(width() - endX, 0.0), bandHeight), false,
                                 cornerRadius),
                     dim);
    const QColor handleColor = palette().color(QPalette::PlaceholderText);
    const QRectF frame(startX, strip.top(), std::max(endX - startX, smallestFrame), bandHeight);
    painter.setPen(QPen(handleColor, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2 pixel pen is centred on its outline, so the inset of 1 keeps the stroke within the
    // band, and radius 7 plus half the pen gives the strip's 8.
    painter.drawRoundedRect(frame.adjusted(1, 1, -1, -1), cornerRadius - 1, cornerRadius - 1);

    // The handles with their grips.
    for (const bool leading : {true, false}) {
        const QRectF handle = leading ? startHandle() : endHandle();
        painter.fillPath(sideRounded(handle, leading, cornerRadius), handleColor);
        const QRectF grip(handle.center().x() - 1, handle.center().y() - 6, 2, 12);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 255, 255, int(0.85 * 255)));
        painter.drawRoundedRect(grip, 1, 1);
    }

    // The playhead, centred on its time.
    const QRectF playhead(xOf(m_model.current()) - playheadWidth / 2, (height() - playheadHeight) / 2, playheadWidth,
                          playheadHeight);
    painter.setPen(QPen(QColor(0, 0, 0, int(0.35 * 255)), 0.5));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(playhead, playheadWidth / 2, playheadWidth / 2);
}

void VideoTimeline::dragTo(double x)
{
    // Needs a running drag, as m_drag is dereferenced unchecked: the press sets it first, move and
    // release test it.
    const double t = timeAt(x);
    switch (*m_drag) {
    case Drag::scrub:
        m_model.scrub(t);
        break;
    case Drag::start:
        m_model.setStart(t);
        break;
    case Drag::end:
        m_model.setEnd(t);
        break;
    }
}

void VideoTimeline::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !isEnabled())
        return;
    // A press acts at once, before any move. The grabbed edge jumps to the pointer: taking the
    // start handle 5 pixels in moves the start by those 5 pixels, 0.125 s when 10 s cover 400.
    m_drag = handleAt(event->position()).value_or(Drag::scrub);
    dragTo(event->position().x());
}

void VideoTimeline::mouseMoveEvent(QMouseEvent* event)
{
    if (m_drag) {
        dragTo(event->position().x());
        return;
    }
    setCursor(handleAt(event->position()) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void VideoTimeline::mouseReleaseEvent(QMouseEvent* event)
{
    // Letting go of another button leaves the drag running; the left one applies its last position
    // before ending it.
    if (m_drag && event->button() == Qt::LeftButton) {
        dragTo(event->position().x());
        m_drag.reset();
    }
}

} // namespace tarnwick

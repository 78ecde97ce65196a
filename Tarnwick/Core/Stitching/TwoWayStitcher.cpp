/*
 * Feeds frames to one or two downward stitchers and turns rows over where a page scrolls up. Until
 * a frame adds rows, add goes through addUndecided, which may try both stitchers; afterwards only
 * m_main is fed, with mirrored frames when the direction is up. In that case m_main holds an
 * upside-down composition, so image, preview and lowestFrame mirror it back on the way out.
 */
#include "Tarnwick/Core/Stitching/TwoWayStitcher.h"

#include <QColorSpace>

#include <cstring>

namespace tarnwick {

namespace {

bool isAdded(const Stitcher::Outcome& outcome)
{
    return std::holds_alternative<Stitcher::Outcome::Added>(outcome.value);
}

} // namespace

TwoWayStitcher::TwoWayStitcher(int maxHeight)
    : m_main(maxHeight)
    , m_upward(Stitcher(maxHeight))
{
}

Stitcher::Outcome TwoWayStitcher::add(const QImage& frame)
{
    if (!m_direction)
        return addUndecided(frame);
    if (*m_direction == Direction::down)
        return m_main.add(frame);
    // m_main was built from mirrored frames here, so a frame that cannot be mirrored counts as
    // Lost and leaves the composition untouched.
    const std::optional<QImage> mirrored = flipped(frame);
    if (!mirrored)
        return {Stitcher::Outcome::Lost{}};
    return m_main.add(*mirrored);
}

Stitcher::Outcome TwoWayStitcher::addUndecided(const QImage& frame)
{
    const Stitcher::Outcome downward = m_main.add(frame);
    if (isAdded(downward)) {
        m_direction = Direction::down;
        m_upward.reset();
        return downward;
    }
    if (std::holds_alternative<Stitcher::Outcome::Unchanged>(downward.value) || !m_upward)
        return downward;
    const std::optional<QImage> mirrored = flipped(frame);
    if (!mirrored)
        return downward;
    const Stitcher::Outcome upward = m_upward->add(*mirrored);
    if (isAdded(upward)) {
        m_direction = Direction::up;
        m_main = std::move(*m_upward);
        m_upward.reset();
        return upward;
    }
    // When neither side added rows, a Lost from the downward side gives way to the upward result,
    // so a frame that only the mirrored stitcher can place may still come back as Revisited.
    return std::holds_alternative<Stitcher::Outcome::Lost>(downward.value) ? upward : downward;
}

std::optional<QImage> TwoWayStitcher::lowestFrame() const
{
    const std::optional<QImage>& lowest = m_main.lowestFrame();
    if (!lowest || !isUp())
        return lowest;
    return flipped(*lowest);
}

std::optional<QImage> TwoWayStitcher::image() const
{
    return m_main.image(isUp());
}

std::optional<QImage> TwoWayStitcher::preview(int width) const
{
    return m_main.preview(width, isUp());
}

QString TwoWayStitcher::explain(const QImage& frame) const
{
    if (isUp()) {
        if (const std::optional<QImage> mirrored = flipped(frame))
            return QStringLiteral("up: ") + m_main.explain(*mirrored);
    }
    return m_main.explain(frame);
}

std::optional<QImage> TwoWayStitcher::flipped(const QImage& image)
{
    if (image.width() < 1 || image.height() < 1)
        return std::nullopt;
    // A shallow copy when the frame is a standard bitmap already.
    const QImage source = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QImage canvas(image.width(), image.height(), QImage::Format_RGBA8888_Premultiplied);
    if (source.isNull() || canvas.isNull())
        return std::nullopt;
    // A new QImage has no colour space of its own; a source without a valid one counts as sRGB.
    canvas.setColorSpace(image.colorSpace().isValid() ? image.colorSpace() : QColorSpace(QColorSpace::SRgb));
    const size_t rowBytes = size_t(canvas.width()) * 4;
    const int last = canvas.height() - 1;
    // With 3 rows, last is 2, so rows 0, 1, 2 land in 2, 1, 0.
    for (int y = 0; y <= last; ++y)
        std::memcpy(canvas.scanLine(last - y), source.constScanLine(y), rowBytes);
    return canvas;
}

} // namespace tarnwick

#include "Tarnwick/Core/Stitching/Stitcher.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Stitching/LinearTap.h"
#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/Core/Stitching/ScrollMatcher.h"

#include <QColorSpace>
#include <QPainter>

#include <cmath>
#include <cstring>

namespace tarnwick {

namespace {

// The held band is at least this share of the frame height.
constexpr double heldShare = 0.12;
// Rows of the central band that may change while the page stays (a blinking caret), and
// rows with detail that are enough for the central band to have seen a change.
constexpr int unmovedChanges = 24;

// A fresh standard bitmap in the given colour space, else in sRGB. Transparent when cleared;
// otherwise its pixels are undefined until drawn (drawRows writes every row it is given).
std::optional<QImage> makeCanvas(int width, int height, const QColorSpace& space, bool cleared)
{
    if (width < 1 || height < 1)
        return std::nullopt;
    if (cleared)
        return Bitmap::cleared(width, height, space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    QImage canvas(width, height, Bitmap::standardFormat);
    if (canvas.isNull())
        return std::nullopt;
    canvas.setColorSpace(space.isValid() ? space : QColorSpace(QColorSpace::SRgb));
    return canvas;
}

// Canvas row of the k-th row below y, counted from the bottom when flip.
int canvasRow(const QImage& canvas, int y, int k, bool flip)
{
    return flip ? canvas.height() - 1 - (y + k) : y + k;
}

void clearRows(QImage& canvas, int y, int count, bool flip)
{
    for (int k = 0; k < count; ++k) {
        const int row = canvasRow(canvas, y, k, flip);
        if (row >= 0 && row < canvas.height())
            std::memset(canvas.scanLine(row), 0, size_t(canvas.width()) * 4);
    }
}

// Draws rows of source, unscaled vertically and at the canvas width, into canvas rows
// y ..< y + rows.count() counted from the top (from the bottom when flip). Canvas rows that
// get nothing (rows the source does not have, a failed conversion) are made transparent, as
// on a fresh canvas.
void drawRows(QImage& canvas, int y, const QImage& source, Stitcher::RowRange rows, bool flip)
{
    const int from = std::max(rows.lowerBound, 0);
    const int to = std::min(rows.upperBound, source.height());
    if (from >= to) {
        clearRows(canvas, y, rows.count(), flip);
        return;
    }
    clearRows(canvas, y, from - rows.lowerBound, flip);
    clearRows(canvas, y + (to - rows.lowerBound), rows.upperBound - to, flip);
    y += from - rows.lowerBound;
    const int count = to - from;

    if (source.width() != canvas.width()) {
        clearRows(canvas, y, count, flip);
        QPainter painter(&canvas);
        if (flip) {
            painter.translate(0, canvas.height());
            painter.scale(1, -1);
        }
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(QRect(0, y, canvas.width(), count), source, QRect(0, from, source.width(), count));
        return;
    }

    // A view of the rows, converted only when the source is in another format.
    QImage band(source.constScanLine(from), source.width(), count, source.bytesPerLine(), source.format());
    if (source.colorCount() > 0)
        band.setColorTable(source.colorTable());
    band = band.convertToFormat(canvas.format());
    if (band.isNull()) {
        clearRows(canvas, y, count, flip);
        return;
    }
    uchar* bits = canvas.bits();
    const qsizetype stride = canvas.bytesPerLine();
    const size_t rowBytes = size_t(canvas.width()) * 4;
    for (int k = 0; k < count; ++k) {
        const int row = canvasRow(canvas, y, k, flip);
        if (row >= 0 && row < canvas.height())
            std::memcpy(bits + row * stride, band.constScanLine(k), rowBytes);
    }
}

// Blends two pixels channel by channel, two channels per multiplication.
quint32 blend(quint32 a, quint32 b, quint32 weight)
{
    const quint32 keep = 256 - weight;
    const quint32 evens = (((a & 0x00FF00FFu) * keep + (b & 0x00FF00FFu) * weight) >> 8) & 0x00FF00FFu;
    const quint32 odds = (((a >> 8) & 0x00FF00FFu) * keep + ((b >> 8) & 0x00FF00FFu) * weight) & 0xFF00FF00u;
    return evens | odds;
}

// Bilinear resampling of rows of source into canvas rows t ..< u at the canvas width
// (counted from the bottom when flip).
void drawScaled(QImage& canvas, int t, int u, const QImage& source, Stitcher::RowRange rows, bool flip)
{
    const int from = std::max(rows.lowerBound, 0);
    const int to = std::min(rows.upperBound, source.height());
    if (from >= to || source.width() < 1) {
        clearRows(canvas, t, u - t, flip);
        return;
    }
    QImage band(source.constScanLine(from), source.width(), to - from, source.bytesPerLine(), source.format());
    if (source.colorCount() > 0)
        band.setColorTable(source.colorTable());
    band = band.convertToFormat(canvas.format());
    if (band.isNull()) {
        clearRows(canvas, t, u - t, flip);
        return;
    }
    const std::vector<LinearTap> columns = linearTaps(canvas.width(), band.width());
    const std::vector<LinearTap> lines = linearTaps(u - t, band.height());
    for (int k = 0; k < u - t; ++k) {
        const int row = canvasRow(canvas, t, k, flip);
        if (row < 0 || row >= canvas.height())
            continue;
        const LinearTap& line = lines[size_t(k)];
        const auto* upper = reinterpret_cast<const quint32*>(band.constScanLine(line.near));
        const auto* lower = reinterpret_cast<const quint32*>(band.constScanLine(line.far));
        auto* out = reinterpret_cast<quint32*>(canvas.scanLine(row));
        for (size_t x = 0; x < columns.size(); ++x) {
            const LinearTap& c = columns[x];
            out[x] = blend(blend(upper[c.near], upper[c.far], c.weight), blend(lower[c.near], lower[c.far], c.weight),
                           line.weight);
        }
    }
}

// Where a frame goes against one remembered frame: the tall-image row of its top when it
// moved down or up or stayed, nothing when it does not match, torn when it was read in the
// middle of a repaint; and the fixed rows at the top and bottom it was placed with.
struct Placing {
    std::optional<int> top;
    bool torn = false;
    ScrollMatcher::Edges edges;
};

Placing placeBy(const FrameRows& placed, int placedTop, const FrameRows& rows, ScrollMatcher::Edges edges,
                std::optional<int> footer, std::optional<int> changedRowsAllowed = std::nullopt)
{
    const int bottom = footer.value_or(edges.bottom);
    const ScrollMatch down = ScrollMatcher::match(placed, rows, edges.top, bottom, changedRowsAllowed);
    if (std::holds_alternative<ScrollMatch::Torn>(down.value))
        return {std::nullopt, true, edges};
    if (const auto* moved = std::get_if<ScrollMatch::Moved>(&down.value))
        return {placedTop + moved->rows, false, edges};
    if (std::holds_alternative<ScrollMatch::Unchanged>(down.value))
        return {placedTop, false, edges};
    const ScrollMatch up = ScrollMatcher::match(rows, placed, edges.top, bottom, changedRowsAllowed);
    if (std::holds_alternative<ScrollMatch::Torn>(up.value))
        return {std::nullopt, true, edges};
    if (const auto* moved = std::get_if<ScrollMatch::Moved>(&up.value))
        return {placedTop - moved->rows, false, edges};
    return {std::nullopt, false, edges};
}

// Rows that differ between the fingerprints a and b of the content's columns and that show,
// in the central band of b, detail that differs from the row above: the central band would
// have seen them move.
int centralRowsThatTell(FramePrints& a, FramePrints& b)
{
    const FrameRows& before = a.all();
    const FrameRows& now = b.all();
    const FrameRows& central = b.central;
    const size_t n = std::min({before.hashes.size(), now.hashes.size(), central.hashes.size()});
    int telling = 0;
    for (size_t k = 1; k < n; ++k) {
        if (before.hashes[k] != now.hashes[k] && central.detailed[k] && central.hashes[k] != central.hashes[k - 1])
            ++telling;
    }
    return telling;
}

// The central band places most frames. Where it saw no movement, or has too little detail to
// tell, the content's columns decide, with only rows that are exactly the same taken as fixed:
// text that lies near the sides (short lines at the left edge), or lines that differ in a few
// cells only (numbers counting up), would otherwise read as an unchanged frame or as one
// fixed header. Where those cannot place the frame either, a central band that stayed the
// same although it has detail where the frame changed holds: the change lies beside a still
// page (an animation in a side bar).
Placing place(Stitcher::Placed& placed, FramePrints& prints, ScrollMatcher::Edges centralEdges,
              std::optional<int> footer)
{
    const FrameRows& earlier = placed.prints.central;
    const Placing central = placeBy(earlier, placed.top, prints.central, centralEdges, footer);
    if (central.torn || (central.top && *central.top != placed.top))
        return central;
    const int bottom = footer.value_or(centralEdges.bottom);
    if (!central.top && ScrollMatcher::canShow(prints.central, centralEdges.top, bottom)
        && ScrollMatcher::canShow(earlier, centralEdges.top, bottom))
        return central;
    const FrameRows& before = placed.prints.all();
    const FrameRows& now = prints.all();
    // A spinner or a video on a page at rest changes its rows, but most text stays exactly.
    if (central.top && ScrollMatcher::restsBesideAChange(before, now, 0, 0))
        return central;
    // Lines that differ in a digit or two differ little, but all of them.
    const Placing all =
        placeBy(before, placed.top, now, ScrollMatcher::identicalEdges(before, now), footer, unmovedChanges);
    if (all.torn || all.top || !central.top)
        return all;
    // Nothing moved: a few changed rows are a caret or a terminal's cursor.
    const int changed = ScrollMatcher::changedRows(before, now);
    if (changed < unmovedChanges)
        return central;
    const int telling = centralRowsThatTell(placed.prints, prints);
    const bool stayed = ScrollMatcher::changedRows(earlier, prints.central) < unmovedChanges;
    return stayed && (telling >= unmovedChanges || 4 * telling >= changed) ? central : all;
}

QString formatCost(float cost)
{
    return std::isinf(cost) ? QStringLiteral("inf") : QString::asprintf("%.2f", double(cost));
}

} // namespace

QString Stitcher::Outcome::caseName() const
{
    return std::visit(Overloaded{
                          [](const Added&) { return QStringLiteral("added"); },
                          [](const First&) { return QStringLiteral("first"); },
                          [](const Unchanged&) { return QStringLiteral("unchanged"); },
                          [](const Revisited&) { return QStringLiteral("revisited"); },
                          [](const Lost&) { return QStringLiteral("lost"); },
                          [](const Full&) { return QStringLiteral("full"); },
                      },
                      value);
}

size_t qHash(const Stitcher::Outcome& outcome, size_t seed)
{
    seed = ::qHash(outcome.value.index(), seed);
    if (const auto* added = std::get_if<Stitcher::Outcome::Added>(&outcome.value))
        return ::qHash(added->rows, seed);
    return seed;
}

Stitcher::Stitcher(int maxHeight)
    : m_maxHeight(maxHeight)
{
}

int Stitcher::held() const
{
    if (!m_first)
        return 0;
    return std::max(m_footer.value_or(0), int(double(m_first->height()) * heldShare));
}

Stitcher::Outcome Stitcher::add(const QImage& image)
{
    if (!m_first)
        m_content = FramePrints::contentColumns(image);
    std::optional<FramePrints> prints = FramePrints::fromImage(image, m_content);
    if (!prints)
        return {Outcome::Lost{}};
    if (!m_first) {
        m_first = image;
        m_lowest = image;
        m_lowestTop = 0;
        m_recent = {Placed{std::move(*prints), 0}};
        m_height = image.height();
        return {Outcome::First{}};
    }
    if (image.size() != m_first->size() || m_recent.empty())
        return {Outcome::Lost{}};

    const int newestIndex = int(m_recent.size()) - 1;
    const Placed& newest = m_recent.back();
    const ScrollMatcher::Edges newestEdges = ScrollMatcher::staticEdges(newest.prints.central, prints->central);
    for (int i = newestIndex; i >= 0; --i) {
        Placed& placed = m_recent[size_t(i)];
        if (placed.prints.central.height != prints->central.height)
            continue;
        const ScrollMatcher::Edges edges =
            i == newestIndex ? newestEdges : ScrollMatcher::staticEdges(placed.prints.central, prints->central);
        const Placing placing = place(placed, *prints, edges, m_footer);
        // Not against an older frame either: there the torn rows would fall among the new
        // rows, which no overlap checks.
        if (placing.torn)
            return {Outcome::Lost{}};
        if (!placing.top)
            continue;
        const int top = *placing.top;
        if (top == placed.top)
            return i == newestIndex ? Outcome{Outcome::Unchanged{}} : Outcome{Outcome::Revisited{}};
        // Placed by an older frame, it may still show rows of the newest one unmoved.
        if (i != newestIndex && top > newest.top
            && ScrollMatcher::showsUnpaintedStrip(newest.prints.central, prints->central, newestEdges.top,
                                                  m_footer.value_or(newestEdges.bottom), top - newest.top))
            return {Outcome::Lost{}};
        if (!m_footer)
            m_footer = placing.edges.bottom;
        return accept(image, std::move(*prints), top, placing.edges.top);
    }
    // The page at rest with a band beside it redrawn in place (the title bar of the window
    // around it, as the focus moves): nothing to add, and the frames after it look like it.
    Placed& latest = m_recent.back();
    if (latest.prints.central.height == prints->central.height
        && ScrollMatcher::restsBesideAChange(latest.prints.all(), prints->all(), 0, 0)) {
        latest.prints = std::move(*prints);
        return {Outcome::Unchanged{}};
    }
    return {Outcome::Lost{}};
}

// staticTop: rows at the top of the frame that were the same as in the frame it was placed
// against (a fixed header).
Stitcher::Outcome Stitcher::accept(const QImage& image, FramePrints prints, int top, int staticTop)
{
    const int usable = prints.central.height - held();
    // How far the frame's usable rows reach below the composed rows above the held band.
    const int grow = top + usable - (m_height - held());

    if (m_recent.size() >= size_t(rememberedFrames))
        m_recent.erase(m_recent.begin());
    m_recent.push_back({std::move(prints), top});

    if (grow < 1)
        return {Outcome::Revisited{}};
    if (qint64(m_height) + grow > m_maxHeight)
        return {Outcome::Full{}};
    if (m_lowest && top > m_lowestTop) {
        if (const std::optional<FixedColumns> fixed =
                FixedColumns::find(*m_lowest, image, top - m_lowestTop, staticTop, m_footer.value_or(0)))
            m_fixed = m_fixed.followedBy(*fixed);
    }
    const std::optional<QImage> slice = newRows(image, top, grow, staticTop);
    if (!slice)
        return {Outcome::Lost{}};
    append(*slice);
    m_lowest = image;
    m_lowestTop = top;
    m_height += slice->height();
    return {Outcome::Added{slice->height()}};
}

// The grow rows that extend the composition: tall rows height - held ..< top + usable. Rows
// there that the new frame does not show as page content (above its top, or inside its
// fixed header) come from the held band of the lowest frame, which showed them last, so that
// the tall image stays continuous after a long jump.
std::optional<QImage> Stitcher::newRows(const QImage& image, int top, int grow, int staticTop) const
{
    const int usable = image.height() - held();
    const int start = m_height - held();
    const int split = std::clamp(top + staticTop, start, top + usable);
    const int fromLowest = split - start;
    if (fromLowest == 0) {
        std::optional<QImage> slice = copy(image, {usable - grow, usable});
        if (slice)
            m_fixed.cover(*slice, {0, grow, start, usable - grow}, *m_first, firstScreenRows());
        return slice;
    }

    // Only the lowest frame's held band above its footer is page content nobody else kept.
    if (!m_lowest || fromLowest > held() - m_footer.value_or(0))
        return std::nullopt;
    std::optional<QImage> canvas = makeCanvas(image.width(), grow, image.colorSpace(), false);
    if (!canvas)
        return std::nullopt;
    const int bandStart = m_lowest->height() - held();
    drawRows(*canvas, 0, *m_lowest, {bandStart, bandStart + fromLowest}, false);
    drawRows(*canvas, fromLowest, image, {split - top, usable}, false);
    m_fixed.cover(*canvas, {0, fromLowest, start, bandStart}, *m_first, firstScreenRows());
    m_fixed.cover(*canvas, {fromLowest, grow - fromLowest, split, split - top}, *m_first, firstScreenRows());
    return canvas;
}

int Stitcher::firstScreenRows() const
{
    return m_first ? m_first->height() - m_footer.value_or(0) : 0;
}

void Stitcher::append(const QImage& slice)
{
    if (!m_slices.empty() && m_slices.back().rows.count() <= mergedSliceRows) {
        const Slice& last = m_slices.back();
        const int lastRows = last.rows.count();
        const int mergedRows = lastRows + slice.height();
        if (std::optional<QImage> merged = makeCanvas(slice.width(), mergedRows, slice.colorSpace(), false)) {
            drawRows(*merged, 0, last.image, last.rows, false);
            drawRows(*merged, lastRows, slice, {0, slice.height()}, false);
            m_slices.back() = Slice{std::move(*merged), {0, mergedRows}};
            return;
        }
    }
    m_slices.push_back(Slice{slice, {0, slice.height()}});
}

std::optional<QImage> Stitcher::copy(const QImage& image, RowRange rows)
{
    std::optional<QImage> canvas = makeCanvas(image.width(), rows.count(), image.colorSpace(), false);
    if (canvas)
        drawRows(*canvas, 0, image, rows, false);
    return canvas;
}

std::vector<Stitcher::Slice> Stitcher::parts() const
{
    if (!m_first || !m_lowest)
        return {};
    const int band = held();
    std::vector<Slice> parts;
    parts.reserve(m_slices.size() + 2);
    parts.push_back({*m_first, {0, m_first->height() - band}});
    parts.insert(parts.end(), m_slices.begin(), m_slices.end());
    if (m_fixed.isEmpty() || band < 1) {
        parts.push_back({*m_lowest, {m_lowest->height() - band, m_lowest->height()}});
        return parts;
    }
    // The footer keeps its columns; the rows above it are page content like the strips.
    const int height = m_lowest->height();
    const int footer = std::clamp(m_footer.value_or(0), 0, band);
    if (std::optional<QImage> above = copy(*m_lowest, {height - band, height - footer})) {
        m_fixed.cover(*above, {0, above->height(), m_height - band, height - band}, *m_first, firstScreenRows());
        parts.push_back({*above, {0, above->height()}});
    }
    parts.push_back({*m_lowest, {height - footer, height}});
    return parts;
}

std::optional<QImage> Stitcher::image(bool upsideDown) const
{
    if (!m_first)
        return std::nullopt;
    std::optional<QImage> canvas = makeCanvas(m_first->width(), m_height, m_first->colorSpace(), true);
    if (!canvas)
        return std::nullopt;
    int y = 0;
    for (const Slice& part : parts()) {
        if (part.rows.isEmpty())
            continue;
        drawRows(*canvas, y, part.image, part.rows, upsideDown);
        y += part.rows.count();
    }
    return canvas;
}

std::optional<QImage> Stitcher::preview(int width, bool upsideDown) const
{
    if (!m_first || m_first->width() < 1)
        return std::nullopt;
    const double scale = double(width) / m_first->width();
    const int previewHeight = std::max(1, int(std::lround(scale * m_height)));
    std::optional<QImage> canvas = makeCanvas(width, previewHeight, m_first->colorSpace(), true);
    if (!canvas)
        return std::nullopt;

    int y = 0;
    for (const Slice& part : parts()) {
        const int count = part.rows.count();
        const int t = int(std::lround(scale * y));
        const int u = int(std::lround(scale * (y + count)));
        if (t < u) {
            // At the frame width rows are copied as they are, without interpolation.
            if (scale == 1.0)
                drawRows(*canvas, t, part.image, part.rows, upsideDown);
            else
                drawScaled(*canvas, t, u, part.image, part.rows, upsideDown);
        }
        y += count;
    }
    return canvas;
}

QString Stitcher::explain(const QImage& image) const
{
    const std::optional<FrameRows> rows = m_recent.empty() ? std::nullopt : FrameRows::fromImage(image);
    if (!rows)
        return QStringLiteral("no frame");
    const FrameRows& newest = m_recent.back().prints.central;
    const ScrollMatcher::Edges edges = ScrollMatcher::staticEdges(newest, *rows);
    const int bottom = m_footer.value_or(edges.bottom);
    const ScrollMatcher::Guess down = ScrollMatcher::best(newest, *rows, edges.top, bottom);
    const ScrollMatcher::Guess up = ScrollMatcher::best(*rows, newest, edges.top, bottom);
    const auto detailed = std::count(rows->detailed.begin(), rows->detailed.end(), true);
    return QString::number(image.width()) + QChar(0x00D7) + QString::number(image.height())
        + QStringLiteral(", edges ") + QString::number(edges.top) + u'/' + QString::number(edges.bottom)
        + QStringLiteral(", footer ") + (m_footer ? QString::number(*m_footer) : QStringLiteral("-"))
        + QStringLiteral(", detailed rows ") + QString::number(detailed)
        + QStringLiteral(", down ") + QString::number(down.shift) + QStringLiteral(" cost ") + formatCost(down.cost)
        + QStringLiteral(" over ") + QString::number(down.compared)
        + QStringLiteral(", up ") + QString::number(up.shift) + QStringLiteral(" cost ") + formatCost(up.cost)
        + QStringLiteral(", remembered ") + QString::number(m_recent.size());
}

} // namespace tarnwick

#include "Tarnwick/Core/Stitching/ScrollMatcher.h"

#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/Core/Geometry/Point.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <numeric>
#include <span>

namespace tarnwick {

namespace {

constexpr int matcherCells = FrameRows::cellsPerRow;
constexpr float infinity = std::numeric_limits<float>::infinity();
// Fewer compared rows than this say nothing about a shift.
constexpr int minimumRows = 24;
constexpr int candidatesChecked = 16;
// The highest mean gray difference per cell at which a shift still counts as found.
constexpr float costLimit = 3.0f;
// Rows of the overlap, from its bottom, that must match on their own.
constexpr size_t edgeRows = 8;
// The most one cell adds to an edge row's cost, and the highest mean cost of the edge rows
// (about a quarter of the cells off by the cap): a caret, a small animation or a fixed button
// changes a few cells a lot, a frame of two scroll positions many.
constexpr float cellDifferenceCap = 24.0f;
constexpr float edgeCostLimit = 5.5f;
// At most one in this many telling rows changed leaves a page at rest.
constexpr int changedShareAtRest = 4;
// Detailed rows shown twice that make a frame torn.
constexpr int doubledRowsNeeded = 3;
constexpr std::array<float, 4> fractions{0.0f, 0.25f, 0.5f, 0.75f};
// Shifts scored together, so that one pass over the rows feeds several sums.
constexpr int shiftLanes = 8;
static_assert(FrameRows::cellsPerRow % 8 == 0);

// Four cells at a time (GCC and Clang vector extensions); lane t of a row's sum takes the
// cells j with j % 8 == t of each block of eight.
using Float4 = float __attribute__((vector_size(16)));
using Bits4 = std::uint32_t __attribute__((vector_size(16)));

Float4 load4(const float* values)
{
    Float4 v;
    std::memcpy(&v, values, sizeof v);
    return v;
}

Float4 abs4(Float4 v)
{
    return Float4(Bits4(v) & 0x7FFFFFFFu);
}

float sumLanes(Float4 low, Float4 high)
{
    return low[0] + low[1] + low[2] + low[3] + high[0] + high[1] + high[2] + high[3];
}

bool differMaterially(const FrameRows& a, int i, const FrameRows& b, int k)
{
    if (a.hashes[i] == b.hashes[k])
        return false;
    const float* pa = a.profileRow(i);
    const float* pb = b.profileRow(k);
    int changed = 0;
    for (int j = 0; j < matcherCells; ++j)
        changed += std::fabs(pa[j] - pb[j]) > 12 ? 1 : 0;
    return changed > 3;
}

// The rows top ..< end of b that take part in costs: those with detail.
struct Band {
    int top = 0;
    int end = 0;
    std::vector<int> detailed;
    // rowsBelow[r - top]: how many detailed rows lie in top ..< r.
    std::vector<int> rowsBelow;

    Band(const FrameRows& b, int topRow, int bottomRows)
        : top(std::max(topRow, 0))
        , end(std::min(b.height - std::max(bottomRows, 0), b.height))
    {
        if (top >= end)
            return;
        rowsBelow.reserve(size_t(end - top + 1));
        rowsBelow.push_back(0);
        for (int k = top; k < end; ++k) {
            if (b.detailed[k])
                detailed.push_back(k);
            rowsBelow.push_back(int(detailed.size()));
        }
    }

    // The detailed rows of top ..< limit, in order.
    std::span<const int> detailedBefore(int limit) const
    {
        if (limit <= top)
            return {};
        return std::span(detailed).first(size_t(rowsBelow[std::min(limit, end) - top]));
    }
};

struct Cost {
    float cost = infinity;
    int compared = 0;
};

// Fine costs of shift s at several fractions in one pass over the rows. The 64 cell
// differences of a row are summed in eight independent lanes.
template <size_t N>
std::array<Cost, N> fineCosts(const FrameRows& a, const FrameRows& b, const Band& band, int s,
                              const std::array<float, N>& weights)
{
    const std::span<const int> rows = band.detailedBefore(band.end - s - 1);
    std::array<float, N> total{};
    for (int k : rows) {
        const float* pb = b.profileRow(k);
        const float* p0 = a.profileRow(k + s);
        const float* p1 = a.profileRow(k + s + 1);
        for (size_t f = 0; f < N; ++f) {
            const float w = weights[f];
            Float4 low{};
            Float4 high{};
            for (int j = 0; j < matcherCells; j += 8) {
                const Float4 from0 = load4(p0 + j);
                const Float4 from1 = load4(p0 + j + 4);
                low += abs4(load4(pb + j) - (from0 + w * (load4(p1 + j) - from0)));
                high += abs4(load4(pb + j + 4) - (from1 + w * (load4(p1 + j + 4) - from1)));
            }
            total[f] += sumLanes(low, high) * 0.015625f;
        }
    }
    std::array<Cost, N> costs{};
    const int compared = int(rows.size());
    for (size_t f = 0; f < N; ++f)
        costs[f] = {compared >= minimumRows ? total[f] / float(compared) : infinity, compared};
    return costs;
}

struct Candidate {
    int shift;
    float score;
};

// Coarse scores of every shift with enough rows, one mean per row. Each shift's sum still
// runs over its rows in ascending order.
std::vector<Candidate> coarseCandidates(const FrameRows& a, const FrameRows& b, const Band& band)
{
    std::vector<Candidate> candidates;
    if (int(band.detailed.size()) < minimumRows)
        return candidates;
    // Beyond this shift fewer than minimumRows detailed rows remain.
    const int lastShift = std::min(band.end - band.top - 1, band.end - band.detailed[minimumRows - 1] - 1);
    std::vector<float> rowMeans(band.detailed.size());
    for (size_t i = 0; i < band.detailed.size(); ++i)
        rowMeans[i] = b.means[band.detailed[i]];
    std::vector<float> earlier(a.means);
    earlier.resize(a.means.size() + shiftLanes, 0.0f);

    for (int first = 1; first <= lastShift; first += shiftLanes) {
        const int lanes = std::min(shiftLanes, lastShift - first + 1);
        Float4 low{};
        Float4 high{};
        const size_t common = band.detailedBefore(band.end - (first + lanes - 1)).size();
        for (size_t i = 0; i < common; ++i) {
            const float value = rowMeans[i];
            const float* shifted = earlier.data() + band.detailed[i] + first;
            low += abs4(value - load4(shifted));
            high += abs4(value - load4(shifted + 4));
        }
        float sums[shiftLanes];
        std::memcpy(sums, &low, sizeof low);
        std::memcpy(sums + 4, &high, sizeof high);
        for (int t = 0; t < lanes; ++t) {
            const int s = first + t;
            const size_t count = band.detailedBefore(band.end - s).size();
            for (size_t i = common; i < count; ++i)
                sums[t] += std::fabs(rowMeans[i] - earlier[band.detailed[i] + s]);
            if (int(count) >= minimumRows)
                candidates.push_back({s, sums[t] / float(count)});
        }
    }
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& l, const Candidate& r) { return l.score < r.score; });
    return candidates;
}

// The winning trial of a search: its guess, and the whole shift and fraction it was scored at.
struct Found {
    ScrollMatcher::Guess guess;
    int base = 0;
    float fraction = 0.0f;
};

Found search(const FrameRows& a, const FrameRows& b, const Band& band)
{
    Found best;
    const std::vector<Candidate> candidates = coarseCandidates(a, b, band);
    const size_t checked = std::min<size_t>(candidatesChecked, candidates.size());
    for (size_t i = 0; i < checked; ++i) {
        const int s = candidates[i].shift;
        const auto costs = fineCosts(a, b, band, s, fractions);
        for (size_t f = 0; f < fractions.size(); ++f) {
            const int shift = fractions[f] >= 0.5f ? s + 1 : s;
            const float c = costs[f].cost;
            // An almost equally good smaller shift wins.
            if (c < best.guess.cost - 0.1f || (c < best.guess.cost + 0.1f && shift < best.guess.shift))
                best = {{shift, c, costs[f].compared}, s, fractions[f]};
        }
    }
    return best;
}

// Mean cell difference, each cell capped, of row k of b against a read shift rows and a
// fraction of a row lower.
float rowCost(const FrameRows& a, const FrameRows& b, int k, int shift, float fraction)
{
    const float* pb = b.profileRow(k);
    const float* p0 = a.profileRow(k + shift);
    const float* p1 = a.profileRow(k + shift + 1);
    float sum = 0.0f;
    for (int j = 0; j < matcherCells; ++j)
        sum += std::min(std::fabs(pb[j] - (p0[j] + fraction * (p1[j] - p0[j]))), cellDifferenceCap);
    return sum * 0.015625f;
}

// The rows right above the new ones decide where the new rows go, so they must match on their
// own, not only on average over the frame. A frame read in the middle of a repaint fails
// here: its lower part still shows another scroll position. The overlap's last row is left
// out: the row of a below it is smoothed with a row outside the band.
bool bottomMatches(const FrameRows& a, const FrameRows& b, const Band& band, const Found& found)
{
    const std::span<const int> overlap = band.detailedBefore(band.end - found.base - 2);
    const std::span<const int> edge = overlap.last(std::min<size_t>(edgeRows, overlap.size()));
    if (edge.empty())
        return false;
    float sum = 0.0f;
    for (int k : edge)
        sum += rowCost(a, b, k, found.base, found.fraction);
    return sum / float(edge.size()) <= edgeCostLimit;
}

// Whether b shows a strip the application had not repainted yet when the frame was read: rows
// unmoved, as a showed them, which b also shows moved up by shift. The strip is the run of
// unmoved rows that reaches the band's end from above, or lies below the band (taken for a
// fixed footer) with its moved copy in the band. It takes several detailed rows, and rows that
// all repeat nearer than shift are a pattern of the page (a table, a grid), which looks the
// same unmoved.
bool showsRowsTwice(const FrameRows& a, const FrameRows& b, const Band& band, int shift)
{
    std::vector<int> twice;
    auto collect = [&](int k) {
        if (k - shift >= band.top && b.detailed[k] && b.hashes[k - shift] == b.hashes[k])
            twice.push_back(k);
    };
    for (int k = std::min(band.end, b.height) - 1; k >= band.top && a.hashes[k] == b.hashes[k]; --k)
        collect(k);
    for (int k = band.end; k < std::min(b.height, band.end + shift); ++k) {
        if (a.hashes[k] == b.hashes[k])
            collect(k);
    }
    if (int(twice.size()) < doubledRowsNeeded)
        return false;
    for (int period = 1; period < shift; ++period) {
        const bool repeats = std::all_of(twice.begin(), twice.end(), [&](int k) {
            return k - period >= band.top && b.hashes[k - period] == b.hashes[k];
        });
        if (repeats)
            return false;
    }
    return true;
}

bool sameHashes(const FrameRows& a, const FrameRows& b, int top, int end)
{
    return std::equal(a.hashes.begin() + top, a.hashes.begin() + end, b.hashes.begin() + top);
}

// Whether b shows the page of a at rest with something moving on it (a spinner, a video): of
// its detailed rows that differ from the row above (text, not the repeating rows of a border
// or an empty table, which look the same after a scroll), most are exactly as a showed them.
// A page that moved changes nearly all of those.
bool restsWithin(const FrameRows& a, const FrameRows& b, const Band& band)
{
    int same = 0;
    int changed = 0;
    for (int k : band.detailed) {
        if (k == band.top || b.hashes[k] == b.hashes[k - 1])
            continue;
        if (a.hashes[k] == b.hashes[k])
            ++same;
        else
            ++changed;
    }
    return same >= minimumRows && changed * changedShareAtRest <= same + changed;
}

} // namespace

QString ScrollMatch::caseName() const
{
    return std::visit(Overloaded{
                          [](const Moved&) { return QStringLiteral("moved"); },
                          [](const Unchanged&) { return QStringLiteral("unchanged"); },
                          [](const Lost&) { return QStringLiteral("lost"); },
                          [](const Torn&) { return QStringLiteral("torn"); },
                      },
                      value);
}

size_t qHash(const ScrollMatch& match, size_t seed)
{
    seed = ::qHash(match.value.index(), seed);
    if (const auto* moved = std::get_if<ScrollMatch::Moved>(&match.value))
        return ::qHash(moved->rows, seed);
    return seed;
}

namespace ScrollMatcher {

Edges staticEdges(const FrameRows& a, const FrameRows& b)
{
    const int n = std::min(a.height, b.height);
    int top = 0;
    while (top < n && !differMaterially(a, top, b, top))
        ++top;
    if (top == n)
        return {n, 0};
    int bottom = 0;
    while (bottom < n - top && !differMaterially(a, a.height - 1 - bottom, b, b.height - 1 - bottom))
        ++bottom;
    return {top, bottom};
}

Edges identicalEdges(const FrameRows& a, const FrameRows& b)
{
    const int n = std::min(a.height, b.height);
    int top = 0;
    while (top < n && a.hashes[top] == b.hashes[top])
        ++top;
    if (top == n)
        return {n, 0};
    int bottom = 0;
    while (bottom < n - top && a.hashes[a.height - 1 - bottom] == b.hashes[b.height - 1 - bottom])
        ++bottom;
    return {top, bottom};
}

bool canShow(const FrameRows& b, int top, int bottom)
{
    const Band band(b, top, bottom);
    const auto telling = std::count_if(band.detailed.begin(), band.detailed.end(),
                                       [&](int k) { return k > 0 && b.hashes[k] != b.hashes[k - 1]; });
    return telling >= minimumRows;
}

int changedRows(const FrameRows& a, const FrameRows& b)
{
    const size_t n = std::min(a.hashes.size(), b.hashes.size());
    int changed = 0;
    for (size_t k = 0; k < n; ++k)
        changed += a.hashes[k] != b.hashes[k] ? 1 : 0;
    return changed;
}

ScrollMatch match(const FrameRows& a, const FrameRows& b, int top, int bottom, std::optional<int> changedRowsAllowed)
{
    if (a.height != b.height)
        return {ScrollMatch::Lost{}};
    const Band band(b, top, bottom);
    if (band.top >= band.end || sameHashes(a, b, band.top, band.end))
        return {ScrollMatch::Unchanged{}};
    if (band.top >= band.end - 1)
        return {ScrollMatch::Lost{}};
    const Cost still = fineCosts(a, b, band, 0, std::array{0.0f})[0];
    const bool fewChanged = !changedRowsAllowed
        || std::inner_product(a.hashes.begin() + band.top, a.hashes.begin() + band.end, b.hashes.begin() + band.top,
                              0, std::plus<>(), std::not_equal_to<>())
            < *changedRowsAllowed;
    if (still.compared >= minimumRows && still.cost <= 0.25f && fewChanged)
        return {ScrollMatch::Unchanged{}};
    if (fewChanged && restsWithin(a, b, band))
        return {ScrollMatch::Unchanged{}};
    const Found found = search(a, b, band);
    // Also a cost that is not a number.
    if (!(found.guess.cost <= costLimit))
        return {ScrollMatch::Lost{}};
    if (!bottomMatches(a, b, band, found) || showsRowsTwice(a, b, band, found.guess.shift))
        return {ScrollMatch::Torn{}};
    return {ScrollMatch::Moved{found.guess.shift}};
}

bool restsBesideAChange(const FrameRows& a, const FrameRows& b, int top, int bottom)
{
    if (a.height != b.height)
        return false;
    const Band band(b, top, bottom);
    return band.top < band.end && restsWithin(a, b, band);
}

bool showsUnpaintedStrip(const FrameRows& a, const FrameRows& b, int top, int bottom, int shift)
{
    if (a.height != b.height || shift < 1)
        return false;
    const Band band(b, top, bottom);
    return band.top < band.end && showsRowsTwice(a, b, band, shift);
}

Guess best(const FrameRows& a, const FrameRows& b, int top, int bottom)
{
    if (a.height != b.height)
        return {};
    const Band band(b, top, bottom);
    if (band.top >= band.end - 1)
        return {};
    return search(a, b, band).guess;
}

size_t qHash(const Guess& guess, size_t seed)
{
    return qHashMulti(seed, guess.shift, hashCoordinate(guess.cost), guess.compared);
}

size_t qHash(const Edges& edges, size_t seed)
{
    return qHashMulti(seed, edges.top, edges.bottom);
}

} // namespace ScrollMatcher

} // namespace tarnwick

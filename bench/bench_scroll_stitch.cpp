// Per-frame cost of scroll matching and stitching: fingerprint + match of a scrolled frame, a
// frame that matches none of the remembered ones, add at small and tall compositions, add of a
// terminal's numbered lines and of a page with a fixed side bar, and the live preview.

#include "Tarnwick/Core/Stitching/FrameRows.h"
#include "Tarnwick/Core/Stitching/ScrollMatcher.h"
#include "Tarnwick/Core/Stitching/Stitcher.h"
#include "Tarnwick/Core/tests/Stitching/ScrollPage.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

using namespace tarnwick;
using tarnwick::testing::ScrollPage;

namespace {

constexpr int headerRows = 64;
constexpr int footerRows = 40;

// A page seen through a screen area of one size, with a fixed header and footer.
struct Screen {
    QImage page;
    QImage header;
    QImage footer;
    int height;

    Screen(int width, int height, int pageHeight)
        : page(ScrollPage::page(width, pageHeight, 5))
        , header(ScrollPage::bar(width, headerRows, 6))
        , footer(ScrollPage::bar(width, footerRows, 7))
        , height(height)
    {
    }

    QImage at(int offset) const { return ScrollPage::frame(page, offset, height, header, footer); }
};

const Screen& screen(int width, int height, int pageHeight)
{
    static std::map<std::tuple<int, int, int>, Screen> screens;
    const auto key = std::tuple(width, height, pageHeight);
    auto found = screens.find(key);
    if (found == screens.end())
        found = screens.emplace(key, Screen(width, height, pageHeight)).first;
    return found->second;
}

void fingerprintAndMatch(benchmark::State& state)
{
    const Screen& s = screen(int(state.range(0)), int(state.range(1)), 3 * int(state.range(1)));
    const FrameRows previous = *FrameRows::fromImage(s.at(400));
    const QImage frame = s.at(460);
    for (auto _ : state) {
        const FrameRows rows = *FrameRows::fromImage(frame);
        const ScrollMatcher::Edges edges = ScrollMatcher::staticEdges(previous, rows);
        const ScrollMatch match = ScrollMatcher::match(previous, rows, edges.top, edges.bottom);
        if (match != ScrollMatch{ScrollMatch::Moved{60}})
            throw std::runtime_error("the frame should have moved by 60 rows");
        benchmark::DoNotOptimize(match);
    }
}
BENCHMARK(fingerprintAndMatch)->Args({1920, 1080})->Args({3024, 1964})->Unit(benchmark::kMillisecond);

void fingerprintOnly(benchmark::State& state)
{
    const Screen& s = screen(int(state.range(0)), int(state.range(1)), 3 * int(state.range(1)));
    const QImage frame = s.at(460);
    for (auto _ : state)
        benchmark::DoNotOptimize(FrameRows::fromImage(frame));
}
BENCHMARK(fingerprintOnly)->Args({1920, 1080})->Args({3024, 1964})->Unit(benchmark::kMillisecond);

void matchOnly(benchmark::State& state)
{
    const Screen& s = screen(int(state.range(0)), int(state.range(1)), 3 * int(state.range(1)));
    const FrameRows previous = *FrameRows::fromImage(s.at(400));
    const FrameRows rows = *FrameRows::fromImage(s.at(460));
    const ScrollMatcher::Edges edges = ScrollMatcher::staticEdges(previous, rows);
    for (auto _ : state)
        benchmark::DoNotOptimize(ScrollMatcher::match(previous, rows, edges.top, edges.bottom));
}
BENCHMARK(matchOnly)->Args({1920, 1080})->Args({3024, 1964})->Unit(benchmark::kMillisecond);

// A frame of another page against six remembered frames: both directions are searched for
// every one of them.
void lostFrame(benchmark::State& state)
{
    const Screen& s = screen(1920, 1080, 3 * 1080);
    Stitcher stitcher(40000);
    stitcher.add(s.at(0));
    for (int i = 1; i <= 6; ++i)
        stitcher.add(s.at(100 * i));
    const QImage stranger = ScrollPage::frame(ScrollPage::page(1920, 1080, 99), 0, 1080);
    for (auto _ : state) {
        const Stitcher::Outcome outcome = stitcher.add(stranger);
        if (!std::holds_alternative<Stitcher::Outcome::Lost>(outcome.value))
            throw std::runtime_error("the stranger frame should be lost");
    }
}
BENCHMARK(lostFrame)->Unit(benchmark::kMillisecond);

// A stitcher whose composition is about `rows` high, and the next frame, 60 rows further.
struct Tall {
    Stitcher stitcher{50000};
    QImage next;
};

const Tall& tall(int rows)
{
    static std::map<int, Tall> made;
    auto found = made.find(rows);
    if (found != made.end())
        return found->second;
    const Screen& s = screen(1920, 1080, 41200);
    Tall t;
    int offset = 0;
    t.stitcher.add(s.at(offset));
    while (t.stitcher.height() + 700 <= rows) {
        offset += 700;
        t.stitcher.add(s.at(offset));
    }
    t.next = s.at(offset + 60);
    return made.emplace(rows, std::move(t)).first->second;
}

void addAtHeight(benchmark::State& state)
{
    const Tall& t = tall(int(state.range(0)));
    std::optional<Stitcher> copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy = t.stitcher;
        state.ResumeTiming();
        const Stitcher::Outcome outcome = copy->add(t.next);
        if (outcome != Stitcher::Outcome{Stitcher::Outcome::Added{60}})
            throw std::runtime_error("the frame should add 60 rows");
    }
    state.counters["height"] = t.stitcher.height();
}
BENCHMARK(addAtHeight)->Arg(2000)->Arg(40000)->Unit(benchmark::kMillisecond);

// Adds the next frame, 60 rows further, to a stitcher that holds one frame; made by frameAt.
template <typename FrameAt>
void addNext(benchmark::State& state, FrameAt frameAt)
{
    Stitcher stitcher(50000);
    if (stitcher.add(frameAt(0)) != Stitcher::Outcome{Stitcher::Outcome::First{}})
        throw std::runtime_error("the first frame should start the composition");
    const QImage next = frameAt(65);
    std::optional<Stitcher> copy;
    for (auto _ : state) {
        state.PauseTiming();
        copy = stitcher;
        state.ResumeTiming();
        if (copy->add(next) != Stitcher::Outcome{Stitcher::Outcome::Added{65}})
            throw std::runtime_error("the frame should add 65 rows");
    }
}

// A terminal of numbered lines at the left edge: placed by the content's columns.
void addNumberedLines(benchmark::State& state)
{
    const QImage page = ScrollPage::numberLines(1920, 3240, 1);
    addNext(state, [&](int offset) { return ScrollPage::frame(page, offset, 1080); });
}
BENCHMARK(addNumberedLines)->Unit(benchmark::kMillisecond);

// A page with a side bar fixed at the left: its columns are found and covered.
void addWithFixedSideBar(benchmark::State& state)
{
    const Screen& s = screen(1920, 1080, 3 * 1080);
    const QImage links = ScrollPage::bar(200, 600, 8);
    addNext(state, [&](int offset) {
        QImage frame = s.at(offset);
        ScrollPage::fill(frame, 0, headerRows, 240, 1080 - headerRows - footerRows, {225, 228, 235});
        QPainter(&frame).drawImage(20, headerRows + 20, links);
        return frame;
    });
}
BENCHMARK(addWithFixedSideBar)->Unit(benchmark::kMillisecond);

void preview(benchmark::State& state)
{
    const Tall& t = tall(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(t.stitcher.preview(300, false));
    state.counters["height"] = t.stitcher.height();
}
BENCHMARK(preview)->Arg(2000)->Arg(40000)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();

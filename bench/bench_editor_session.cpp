// The editing session of one editor window at 3840 x 2160, beside the naive way in the same run:
//   1. a commit of one changed mark among 1,000 and its undo (goal: 1 ms), beside a history of
//      deep copies, one per step;
//   2. the heap 500 "Move" steps hold after a 4K picture was pasted (goal: 20 MB more than one
//      step), beside a history whose every step holds its own copy of the PNG;
//   3. picture() with 20 pixel edits, the first call after the document changed (goal: 15 ms)
//      and the next one (cached), beside a fresh compositor per call;
//   4. a drag of a lifted area, the newest edit moving 1-2 px a step as the canvas previews it
//      (goal: 4 ms a step), beside every edit composed again each step.
// Run it as is for all cores, and under `taskset -c 0,1` for two.

#include "SyntheticScreenshot.h"

#include "KestrinKit/KestrinSystem/Sleeper.h"
#include "KestrinKit/KestrinSystem/UserDefaults.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Core/Overloaded.h"
#include "Tarnwick/Editor/Session/EditorSession.h"
#include "Tarnwick/Editor/Session/ToolStyleStore.h"
#include "Tarnwick/EditorModel/Geometry/AnnotationGeometry.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Rendering/PixelCompositor.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"

#include <QColorSpace>
#include <QFile>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <malloc.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <numeric>
#include <vector>

using namespace tarnwick;

namespace {

// Four measurements run one after another from main. Each builds its document from fixed seeds,
// drives a real EditorSession inside a SessionRig, then does comparable work the naive way:
// NaiveHistory for steps and memory, a bare PixelCompositor for pictures. Setup stays outside the
// timed spans, so a span covers just the calls between its clock reading and millisecondsSince().
// Each measurement prints its own line and returns its figures, and main sets them against the
// goals in one table at the end.
constexpr int width = 3840;
constexpr int height = 2160;

QImage screenshot(int w, int h, std::uint64_t seed)
{
    QImage made = brackwen::bench::SyntheticScreenshot::make(w, h, seed);
    // This tags the pixels as sRGB without converting them; the values stay as generated.
    made.setColorSpace(QColorSpace::SRgb);
    return made;
}

const QImage& picture()
{
    // A function-local static is built on the first call. main makes that call before any timing,
    // so generating a 4K picture never lands inside a measurement.
    static const QImage image = screenshot(width, height, 7);
    return image;
}

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start)
{
    // The double representation keeps fractions: 250 microseconds come out as 0.25, where a
    // whole-millisecond count would give 0.
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

struct Spread {
    double median = 0;
    double p90 = 0;
    double worst = 0;
};

// The samples are taken by value because sorting reorders them. The indices round down: 40 samples
// give the median at index 20 (the upper of the two middle ones), p90 at index 36 and the worst at
// 39. A single sample serves as all three.
Spread spread(std::vector<double> times)
{
    // No samples give zeros; the indexing below needs at least one.
    if (times.empty())
        return {};
    std::sort(times.begin(), times.end());
    return {times[times.size() / 2], times[times.size() * 9 / 10], times.back()};
}

// Counts the CPUs this process may run on, not those the machine has, so a run under `taskset -c
// 0,1` reports 2. A failed call reports 0.
int cores()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    return sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
}

// What the heap holds once freed memory has gone back: glibc's in-use bytes in every arena
// plus its separately mapped blocks.
double heldMegabytes()
{
    malloc_trim(0);
    const struct mallinfo2 info = mallinfo2();
    // Both terms are needed: a large block, such as a copied PNG, may get a mapping of its own,
    // and then it counts in hblkhd and not in uordblks. Megabytes here are decimal, 1e6 bytes.
    return double(info.uordblks + info.hblkhd) / 1e6;
}

// Resident memory also counts pages that are free but not yet given back, so callers read it just
// after heldMegabytes(), whose malloc_trim() returns them first.
double residentMegabytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    // The second field of statm is the resident size in pages: 25,600 pages of 4,096 bytes give
    // 104.9 MB. An unreadable file gives 0.
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) / 1e6 : 0;
}

// Discards whatever is copied and hands out a picture the benchmark has put there, so runs neither
// touch nor depend on the desktop's clipboard.
class BenchPasteboard final : public Pasteboarding {
public:
    void copyImage(const QByteArray&) override { }
    void copyPendingImage(const QFuture<QByteArray>&) override { }
    void copyText(const QString&) override { }
    void copyFile(const QString&) override { }
    std::optional<ImageDecoder::Decoded> readImage() const override { return onClipboard; }

    // Must be set before a paste is asked for; while it is empty, readImage() reports that there
    // is no picture.
    std::optional<ImageDecoder::Decoded> onClipboard;
};

// A session as an editor window has one, with defaults in a folder of its own.
class SessionRig {
public:
    SessionRig(const QImage& base, double scale, std::optional<AnnotationDocument> document)
        : m_defaults(m_folder.filePath(QStringLiteral("defaults.json")))
        , m_store(m_defaults)
        , session(base, scale, std::move(document), std::nullopt, m_store, m_clipboard, &pasteboard,
                  kestrin::Sleeper::monotonic())
    {
    }

private:
    // Members are built in the order of declaration, not of the initializer list, which is why
    // this private block stands before the public one: the folder must exist before the defaults
    // file in it is named, and the defaults before the store.
    QTemporaryDir m_folder;
    kestrin::UserDefaults m_defaults;
    ToolStyleStore m_store;
    AnnotationClipboard m_clipboard;

public:
    BenchPasteboard pasteboard;
    // Declared last so that it is built after everything passed to it and destroyed first, while
    // the store, the clipboard and the pasteboard it was given still exist.
    EditorSession session;
};

// --- The naive way: every step a deep copy ---

QList<Point> detached(const QList<Point>& points)
{
    // Copying a QList only shares its storage until one side writes. Building a new list from the
    // range allocates and copies the points at once, which is the cost the naive side has to show.
    return QList<Point>(points.cbegin(), points.cend());
}

QString detached(const QString& text)
{
    // The constructor from a pointer and a length copies the characters; a plain copy would share
    // them.
    return QString(text.constData(), text.size());
}

Annotation deepCopy(const Annotation& mark)
{
    Annotation copy = mark;
    // The copy above still shares its point lists and text with the original. The visit replaces
    // those with storage of their own; the catch-all leaves the other shapes as the plain copy
    // made them. A new shape holding a list or a string needs its own case here, or the naive
    // figures would come out too low.
    std::visit(Overloaded{
                   [](Shape::Pencil& p) { p.points = detached(p.points); },
                   [](Shape::Highlighter& h) { h.points = detached(h.points); },
                   [](Shape::Text& t) { t.string = detached(t.string); },
                   [](auto&) { },
               },
               copy.shape.value());
    return copy;
}

PixelEdit deepCopy(const PixelEdit& edit)
{
    PixelEdit copy = edit;
    // As for the marks, with one case that outweighs the rest: the PNG bytes of a pasted image.
    // Built from pointer and size they are duplicated, which is what makes the naive history grow
    // in the second measurement.
    std::visit(Overloaded{
                   [](PixelEdit::Image& i) { i.png = QByteArray(i.png.constData(), i.png.size()); },
                   [](PixelEdit::Brush& b) { b.points = detached(b.points); },
                   [](PixelText& t) { t.string = detached(t.string); },
                   [](auto&) { },
               },
               copy.kind);
    return copy;
}

AnnotationDocument deepCopy(const AnnotationDocument& document)
{
    // The document is rebuilt field by field, so a field added to AnnotationDocument has to be
    // carried over here by hand.
    AnnotationDocument copy(document.imageSize, document.crop);
    copy.pointScale = document.pointScale;
    copy.annotations.reserve(document.annotations.size());
    for (const Annotation& mark : document.annotations)
        copy.annotations.append(deepCopy(mark));
    copy.pixelEdits.reserve(document.pixelEdits.size());
    for (const PixelEdit& edit : document.pixelEdits)
        copy.pixelEdits.append(deepCopy(edit));
    return copy;
}

// The snapshot stack of an editor without shared data: each step keeps a deep copy of its
// document, and an undo copies the earlier one back into the working document.
class NaiveHistory {
public:
    explicit NaiveHistory(const AnnotationDocument& start) : m_current(deepCopy(start))
    {
        // The starting state is a snapshot too, so steps() is one more than the number of commits:
        // 500 effective commits give 501.
        m_states.push_back(deepCopy(start));
    }

    const AnnotationDocument& document() const { return m_current; }
    std::size_t steps() const { return m_states.size(); }

    void commit(AnnotationDocument document)
    {
        // An unchanged document adds no snapshot. The comparison is part of the timed cost of a
        // commit.
        if (document == m_current)
            return;
        // Drops the states that had been undone before adding the new one. In the commit and undo
        // loop the index is back at 0 each time, so the stack is cut to 1 and grows to 2 again,
        // and never gets longer than that.
        m_states.resize(m_index + 1);
        m_states.push_back(deepCopy(document));
        ++m_index;
        m_current = std::move(document);
    }

    void undo()
    {
        if (m_index == 0)
            return;
        --m_index;
        // Copied, not moved, because the snapshot must stay in the stack for later steps.
        m_current = deepCopy(m_states[m_index]);
    }

private:
    AnnotationDocument m_current;
    std::vector<AnnotationDocument> m_states;
    // Index of the snapshot equal to m_current; always less than the size of m_states.
    std::size_t m_index = 0;
};

// --- Documents ---

class Numbers {
public:
    // A fixed seed gives the same sequence on each run, so figures from different runs describe
    // the same document.
    explicit Numbers(quint32 seed) : m_random(seed) { }
    double between(double low, double high) { return low + (high - low) * m_random.generateDouble(); }

    // The path starts one random step away from `from`, which is not itself in the list. Each
    // coordinate changes by at most `step` per point and is clamped to the picture, so a walk that
    // reaches an edge stays along it or turns back.
    QList<Point> walk(Point from, int count, double step)
    {
        QList<Point> path;
        Point at = from;
        for (int k = 0; k < count; ++k) {
            // Braces evaluate their values from left to right, so x is drawn before y.
            at = {std::clamp(at.x + between(-step, step), 0.0, double(width)),
                  std::clamp(at.y + between(-step, step), 0.0, double(height))};
            path.append(at);
        }
        return path;
    }

private:
    QRandomGenerator m_random;
};

// 1,000 marks of every kind spread over the picture, a third of them hand-drawn.
AnnotationDocument marksDocument(int count)
{
    Numbers n(20261213);
    AnnotationDocument doc(Size{width, height});
    for (int i = 0; i < count; ++i) {
        // The margins keep the boxes inside the picture: x is below 3,440 and a box at most 320
        // wide, so the right edge stays under 3,760 of 3,840; likewise 1,860 + 220 = 2,080 of
        // 2,160. The end point b has no such bound and can fall outside, for example at x = -200.
        const Point a{n.between(100, width - 400), n.between(100, height - 300)};
        const Point b{a.x + n.between(-300, 300), a.y + n.between(-200, 200)};
        const Rect box(a.x, a.y, n.between(60, 320), n.between(40, 220));
        const RGBA color = rgba::palette[std::size_t(i) % rgba::palette.size()];
        // The id is derived from the index, so it is the same on each run. The line is only an
        // initial shape: the switch covers all nine remainders and each one replaces it.
        Annotation mark{QUuid::createUuidV5(QUuid(), QString::number(i)), Shape::Line{a, b}, color, n.between(2, 8)};
        switch (i % 9) {
        case 0: mark.shape = Shape::Arrow{a, b, std::nullopt}; break;
        case 1: mark.shape = Shape::Rectangle{box, i % 2 == 0}; break;
        case 2: mark.shape = Shape::Ellipse{box}; break;
        case 3: mark.shape = Shape::Pencil{n.walk(a, 60, 6)}; break;
        case 4: mark.shape = Shape::Highlighter{n.walk(a, 40, 6)}; break;
        case 5: mark.shape = Shape::Text{a, QStringLiteral("Label %1").arg(i), n.between(18, 40), TextStyle::background}; break;
        // Counts the counters, not the marks: i = 6 gives 1, i = 15 gives 2.
        case 6: mark.shape = Shape::Counter{a, i / 9 + 1}; break;
        case 7: mark.shape = Shape::Redact{box, RedactMode::pixelate}; break;
        default: mark.shape = Shape::Pencil{n.walk(a, 80, 6)};
        }
        doc.annotations.append(mark);
    }
    return doc;
}

QByteArray png(const QImage& image)
{
    // A failed encoding gives empty bytes instead of stopping the run.
    return ImageEncoder::encode(image, ImageFormat::png, 1, 1).value_or(QByteArray());
}

// Twenty pixel edits of every kind: fills, copied and moved pieces, a pasted 1600 x 900
// screenshot, brush strokes and a pixel text.
AnnotationDocument pixelDocument()
{
    Numbers n(1213);
    AnnotationDocument doc(Size{width, height});
    const auto id = [](int i) { return QUuid::createUuidV5(QUuid(), QStringLiteral("edit %1").arg(i)); };
    const auto area = [&](double low, double high) {
        // Whole-pixel rectangles that stay inside the picture: the origin leaves room for the
        // largest size. With area(200, 800), x is at most 3,040 and the width at most 800, which
        // ends at 3,840.
        return Rect(std::round(n.between(0, width - high)), std::round(n.between(0, height - high)),
                    std::round(n.between(low, high)), std::round(n.between(low, high)));
    };
    for (int i = 0; i < 20; ++i) {
        const RGBA color = rgba::palette[std::size_t(i) % rgba::palette.size()];
        PixelEdit edit{id(i), PixelEdit::Fill{area(200, 800), color}};
        switch (i % 10) {
        case 0:
        // Remainders 0 and 5 keep the fill set above. composedPicture() relies on this: it takes
        // edit 5 as a PixelEdit::Fill, and std::get throws if it is another kind.
        case 5: break;
        case 1: {
            const Rect source = area(300, 700);
            // A piece may land partly outside the picture: a source at x = 3,140 moves to 3,320,
            // and with a width of 700 it ends at 4,020.
            edit.kind = PixelEdit::Piece{source, {source.x + 180, source.y + 90}, std::nullopt};
            break;
        }
        case 2:
        case 7: {
            const Rect source = area(300, 700);
            edit.kind = PixelEdit::Piece{source, {source.x - 120, source.y + 60}, rgba::white};
            break;
        }
        case 3:
            // Only edit 3 carries a PNG, placed in a rectangle of its own size; edit 13 is one
            // more piece. The picture thus has a single image to decode among its twenty edits.
            if (i == 3)
                edit.kind = PixelEdit::Image{png(screenshot(1600, 900, 11)), Rect(1100, 600, 1600, 900)};
            else
                edit.kind = PixelEdit::Piece{area(300, 600), {n.between(0, 3000), n.between(0, 1500)}, std::nullopt};
            break;
        case 8:
            edit.kind = PixelText({n.between(100, 2800), n.between(100, 1800)},
                                  QStringLiteral("Build 2026.12 is out\nRelease notes below"), 72, 2,
                                  PixelText::Weight::bold, color, PixelText::Alignment::left);
            // Edit 18 replaces the text just built with a long brush stroke, which leaves edit 8
            // as the only pixel text.
            if (i == 18)
                edit.kind = PixelEdit::Brush{n.walk({1900, 1000}, 120, 14), 24, color};
            break;
        default:
            edit.kind = PixelEdit::Brush{n.walk({n.between(400, 3400), n.between(300, 1800)}, 100, 12),
                                         n.between(6, 40), color};
        }
        doc.pixelEdits.append(edit);
    }
    return doc;
}

// --- The figures ---

struct Row {
    const char* figure;
    double ours;
    double naive;
    // Only the text shown in the table. The verdict compares `ours` with `limit`, so the two must
    // be changed together. The naive figure is printed but not judged.
    const char* goal;
    double limit;
};

void printRows(const std::vector<Row>& rows)
{
    std::printf("\n%-52s %10s %10s %9s  %s\n", "figure", "ours", "naive", "goal", "met?");
    for (const Row& row : rows)
        std::printf("%-52s %10.3f %10.3f %9s  %s\n", row.figure, row.ours, row.naive, row.goal,
                    row.ours <= row.limit ? "yes" : "NO");
    // Output to a pipe or a file is buffered in large blocks; flushing makes finished figures
    // visible while the next measurement runs.
    std::fflush(stdout);
}

// 1. One mark of 1,000 moved by a step, and the step undone.
std::pair<Spread, Spread> commitAndUndo()
{
    const AnnotationDocument start = marksDocument(1000);
    const auto changed = [](const AnnotationDocument& from, int i) {
        AnnotationDocument next = from;
        // 37 shares no factor with 1,000, so 1,000 consecutive values of i reach each mark once,
        // and neighbouring rounds touch marks far apart: 0, 37, 74, and after i = 27 (999) comes
        // 36.
        const qsizetype k = (qsizetype(i) * 37) % next.annotations.size();
        // Writing through the index detaches the list from the one it was copied from, so `from`
        // stays as it was. Both sides call this inside the timed span and so bear the same cost of
        // making the change.
        next.annotations[k] = AnnotationGeometry::translated(next.annotations[k], 1, 1);
        return next;
    };

    SessionRig rig(picture(), 2, start);
    std::vector<double> ours;
    for (int i = 0; i < 3000; ++i) {
        const auto begin = Clock::now();
        rig.session.commit(changed(rig.session.document(), i), QStringLiteral("Move"));
        rig.session.undo();
        // The first 100 rounds are left out as warm-up, which leaves 2,900 samples; the naive loop
        // drops 10 of 300.
        if (i >= 100)
            ours.push_back(millisecondsSince(begin));
    }

    NaiveHistory history(start);
    std::vector<double> naive;
    for (int i = 0; i < 300; ++i) {
        const auto begin = Clock::now();
        history.commit(changed(history.document(), i));
        history.undo();
        if (i >= 10)
            naive.push_back(millisecondsSince(begin));
    }
    std::printf("1. commit + undo, %lld marks (%lld points): ours %.4f ms median, %.4f p90; naive %.3f ms median\n",
                qlonglong(start.annotations.size()),
                qlonglong(std::accumulate(start.annotations.cbegin(), start.annotations.cend(), qsizetype(0),
                                          [](qsizetype sum, const Annotation& mark) {
                                              // A mark that is not of the asked kind gives a null
                                              // pointer and adds nothing. For 1,000 marks there
                                              // are 111 each of the 60-, 40- and 80-point walks,
                                              // 19,980 points in all.
                                              const auto* p = mark.shape.as<Shape::Pencil>();
                                              const auto* h = mark.shape.as<Shape::Highlighter>();
                                              return sum + (p ? p->points.size() : 0) + (h ? h->points.size() : 0);
                                          })),
                spread(ours).median, spread(ours).p90, spread(naive).median);
    std::fflush(stdout);
    return {spread(ours), spread(naive)};
}

// 2. A 4K screenshot pasted over the picture, then moved by 500 steps of one pixel.
std::pair<double, double> pastedPictureSteps()
{
    constexpr int steps = 500;
    double oursGrowth = 0;
    // Lives outside the block below so that the naive history starts from the very document the
    // session pasted.
    AnnotationDocument pasted;
    {
        // The block destroys the session, and with it its steps, before the naive side takes its
        // own baseline.
        SessionRig rig(picture(), 1, std::nullopt);
        rig.pasteboard.onClipboard = ImageDecoder::Decoded{screenshot(width, height, 11), 1};
        rig.session.enterPicture();
        rig.session.pastePicture();
        pasted = rig.session.document();
        // Read after the paste, so the picture and its PNG are in the baseline and the growth is
        // that of the steps alone.
        const double held = heldMegabytes();
        const double resident = residentMegabytes();
        // Moves right by 1 each time and down by 1 every third time: 500 to the right and 167 down
        // in the end. The undo count printed below shows whether the nudges stayed separate steps;
        // merged ones would make the heap figure cover fewer steps than it names.
        for (int i = 0; i < steps; ++i)
            rig.session.nudgePicture(1, i % 3 == 0 ? 1 : 0);
        oursGrowth = heldMegabytes() - held;
        std::printf("2. %d steps after pasting a 4K picture (PNG %.1f MB): ours %.1f MB more heap (%.1f MB RSS), "
                    "%d undo steps\n",
                    steps, std::get<PixelEdit::Image>(pasted.pixelEdits.front().kind).png.size() / 1e6, oursGrowth,
                    residentMegabytes() - resident, rig.session.undoStack().count());
        std::fflush(stdout);
    }

    double naiveGrowth = 0;
    {
        // The history already holds two copies of the PNG here, the working document and the first
        // snapshot, and both fall into the baseline.
        NaiveHistory history(pasted);
        const double held = heldMegabytes();
        const double resident = residentMegabytes();
        for (int i = 0; i < steps; ++i) {
            AnnotationDocument next = history.document();
            // `next` is an ordinary shared copy moved by the same offsets as the nudges. The deep
            // copy is made in commit(), one PNG per step: a PNG of 2 MB would add about 1,000 MB
            // over 500 steps.
            next.pixelEdits.back() = next.pixelEdits.back().translated(1, i % 3 == 0 ? 1 : 0);
            history.commit(std::move(next));
        }
        naiveGrowth = heldMegabytes() - held;
        std::printf("   naive %.1f MB more heap (%.1f MB RSS), %zu snapshots\n", naiveGrowth,
                    residentMegabytes() - resident, history.steps());
        std::fflush(stdout);
    }
    return {oursGrowth, naiveGrowth};
}

struct PictureFigures {
    Spread cold;
    Spread warm;
    Spread naive;
    // A single sample, the very first call on the new session, kept out of `cold` because nothing
    // has been composed before it.
    double first = 0;
};

// 3. The picture of 20 edits, the first call after an undo or a redo changed the document,
// then again.
PictureFigures composedPicture()
{
    const AnnotationDocument start = pixelDocument();
    AnnotationDocument recoloured = start;
    // The write detaches this list, so `start` keeps its colour. The two documents differ in this
    // one edit, with five edits beneath it and fourteen above.
    std::get<PixelEdit::Fill>(recoloured.pixelEdits[5].kind).color = rgba::black;

    PictureFigures figures;
    SessionRig rig(picture(), 1, start);
    // Gives the session one undo step, so the loop below can switch between the two documents with
    // undo and redo.
    rig.session.commit(recoloured, QStringLiteral("Fill"));
    // What the canvas shows until the next picture replaces it.
    QImage shown;
    auto begin = Clock::now();
    // While `shown` holds the image its pixels are shared, so drawing into that same QImage would
    // first have to copy them. Keeping it across calls puts such a cost into the figures.
    shown = rig.session.picture();
    figures.first = millisecondsSince(begin);

    std::vector<double> cold;
    std::vector<double> warm;
    // Even rounds undo to `start`, odd ones redo to `recoloured`, so the document changes before
    // each cold call. The undo or redo itself is not timed.
    for (int i = 0; i < 40; ++i) {
        if (i % 2 == 0)
            rig.session.undo();
        else
            rig.session.redo();
        begin = Clock::now();
        shown = rig.session.picture();
        cold.push_back(millisecondsSince(begin));
        begin = Clock::now();
        shown = rig.session.picture();
        warm.push_back(millisecondsSince(begin));
    }
    figures.cold = spread(cold);
    figures.warm = spread(warm);

    std::vector<double> naive;
    for (int i = 0; i < 20; ++i) {
        begin = Clock::now();
        // A new compositor each time has nothing left from earlier calls. Alternating the two
        // documents matches the changes the session went through.
        shown = PixelCompositor().picture(picture(), (i % 2 ? start : recoloured).pixelEdits, {});
        naive.push_back(millisecondsSince(begin));
    }
    figures.naive = spread(naive);
    std::printf("3. picture() of %lld edits: first %.2f ms; cold %.2f ms median, %.2f p90; warm %.4f ms; "
                "naive %.2f ms median\n",
                qlonglong(start.pixelEdits.size()), figures.first, figures.cold.median, figures.cold.p90,
                figures.warm.median, figures.naive.median);
    std::fflush(stdout);
    return figures;
}

// 4. Drags of an area lifted over the 20 edits: each step moves it by 1 or 2 pixels and the
// canvas previews the document (no undo step) and asks for the picture, holding the one it
// shows until the next replaces it. The first step of a drag composes the edits beneath.
struct DragFigures {
    Spread steps;
    // Kept apart from the other steps because they cost something different: 8 drags give 8 first
    // steps and 472 later ones.
    Spread firstSteps;
    Spread naive;
};

DragFigures liftedDrag()
{
    constexpr int drags = 8;
    constexpr int stepsPerDrag = 60;
    const AnnotationDocument start = pixelDocument();
    SessionRig rig(picture(), 1, start);
    rig.session.enterPicture();
    QImage shown;
    // Lifts an area and moves it step by step, handing each document to `step`.
    const auto drag = [&](int number, const std::function<void(const AnnotationDocument&, int)>& step) {
        // Each drag starts again from the same twenty edits, without the piece the previous drag
        // lifted.
        rig.session.setDocument(start);
        shown = rig.session.picture();
        // The area shifts with the drag number, from (900, 500) to (1180, 640) for the eighth, so
        // the drags do not all lift the same pixels.
        rig.session.selectPicture(Rect(900 + 40 * number, 500 + 20 * number, 720, 450));
        AnnotationDocument document = rig.session.document();
        const std::optional<QUuid> lifted = rig.session.liftPictureSelection(false, document);
        if (!lifted)
            return;
        // The lift works on the local copy of the document; the session gets the lifted edit only
        // here. Composing it once now keeps the lift itself out of the timed steps.
        rig.session.setDocument(document);
        shown = rig.session.picture();
        for (int i = 1; i <= stepsPerDrag; ++i) {
            // Each move builds on the one before, since the edit is read back from `document`.
            // Over 60 steps it comes to 90 pixels right and 20 up.
            const PixelEdit moved = document.pixelEdit(*lifted)->translated(i % 2 ? 1 : 2, i % 3 == 0 ? 1 : -1);
            // Changes the local document only. Passing it to the session is up to `step`, which
            // lets the naive run time the compositor alone.
            EditorSession::replace(moved, document);
            step(document, i);
        }
    };

    DragFigures figures;
    std::vector<double> steps;
    std::vector<double> firstSteps;
    for (int number = 0; number < drags; ++number) {
        drag(number, [&](const AnnotationDocument& document, int i) {
            const auto begin = Clock::now();
            // Handing over the document and asking for the picture are timed together, as a canvas
            // needs both for each previewed step.
            rig.session.setDocument(document);
            shown = rig.session.picture();
            (i == 1 ? firstSteps : steps).push_back(millisecondsSince(begin));
        });
    }
    figures.steps = spread(steps);
    figures.firstSteps = spread(firstSteps);

    PixelCompositor everyEdit;
    std::vector<double> naive;
    drag(0, [&](const AnnotationDocument& document, int) {
        const auto begin = Clock::now();
        // Composes the whole list onto the untouched base each step, the twenty edits as well as
        // the lifted one.
        shown = everyEdit.apply(document.pixelEdits, picture()).value_or(QImage());
        naive.push_back(millisecondsSince(begin));
    });
    figures.naive = spread(naive);
    std::printf("4. drags of a lifted 720 x 450 area over %lld edits, %d x %d steps: ours %.2f ms median, %.2f p90, "
                "%.2f worst, first step of a drag %.2f ms median; naive %.2f ms median, %.2f p90\n",
                qlonglong(start.pixelEdits.size()), drags, stepsPerDrag, figures.steps.median, figures.steps.p90,
                figures.steps.worst, figures.firstSteps.median, figures.naive.median, figures.naive.p90);
    std::fflush(stdout);
    return figures;
}

} // namespace

int main(int argc, char** argv)
{
    // Pixel text needs fonts, hence a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform plugin is chosen while the application object is built, so the variable has to
    // be set before this line.
    QGuiApplication app(argc, argv);
    // The picture is made before anything is timed.
    picture();
    std::printf("editor session: %d x %d picture, %d cores\n", width, height, cores());
    std::fflush(stdout);

    // The order does not affect the heap figures through what earlier measurements leave
    // allocated, because they are differences from a baseline taken on the spot.
    const auto [commitOurs, commitNaive] = commitAndUndo();
    const auto [heapOurs, heapNaive] = pastedPictureSteps();
    const PictureFigures composed = composedPicture();
    const DragFigures dragged = liftedDrag();

    printRows({
        {"1. commit + undo, 1,000 marks, ms (median)", commitOurs.median, commitNaive.median, "<= 1", 1},
        {"2. 500 Move steps after a 4K paste, MB held", heapOurs, heapNaive, "<= 20", 20},
        {"3. picture(), 20 edits, first after a change, ms", composed.cold.median, composed.naive.median, "<= 15", 15},
        {"3. picture() again, unchanged, ms", composed.warm.median, composed.naive.median, "<= 0.1", 0.1},
        {"4. drag of a lifted area, ms a step (median)", dragged.steps.median, dragged.naive.median, "<= 4", 4},
        {"4. drag of a lifted area, ms a step (p90)", dragged.steps.p90, dragged.naive.p90, "<= 4", 4},
    });
    // A missed goal shows as NO in the table and does not change the exit code.
    return 0;
}

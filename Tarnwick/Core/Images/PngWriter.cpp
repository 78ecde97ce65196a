#include "Tarnwick/Core/Images/PngWriter.h"

#include "Tarnwick/Core/Images/DeflateStream.h"
#include "Tarnwick/Core/Images/PageMemory.h"
#include "Tarnwick/Core/Images/ScreenDeflater.h"

#include <QColorSpace>
#include <QSysInfo>
#include <QThread>

#include <libdeflate.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick::PngWriter {

namespace {

// Rows are encoded in bands of about this many pixels, each with a fresh deflate history. The
// bands follow from the image's size alone, so the bytes never depend on how many threads share
// the work; a 4K screen still gives a few dozen bands to share.
constexpr qsizetype kPixelsPerBand = 256 * 1024;
// The coder of a band and how hard it searches follow from how far the band's sample shrinks.
// The ways of filtering are compared at libdeflate's quickest level: it ranks them much as the
// deeper searches do, at less than half their cost.
constexpr int kTrialLevel = 1;
// Rows that shrink below kCompactRatio (flat UI) go to our screen coder, with a shorter search
// than text gets. It made them 3 to 15 % smaller than libdeflate's level 3 did, in three
// quarters of its time, and its streams need not be walked to be joined. A chain of 16 made a
// window 2 % smaller than 8 for a tenth more time.
constexpr int kInterfaceChainDepth = 8;
// Denser rows go to libdeflate at this level.
constexpr int kFastLevel = 2;
// Rows that shrink below this are text: our own screen coder compresses them, unfiltered
// unless that is clearly worse (text on a gradient); there unfiltered text beats per-row
// filtering even where it loses a little in the trial. Text gains most from a deep search (a
// terminal's bitmap font came out 17 % larger at libdeflate's level 5 than at 7), which
// libdeflate runs at about 0.5 GB/s; the screen coder matches level 7's size in a third of
// its time.
constexpr double kTextRatio = 0.03;
constexpr double kTextUnfilteredShare = 1.5;
// Rows of text or flat UI: this share of their bytes at least equal the byte a pixel before.
// On our screens every text band had 93 % or more, photographs 13 % at most.
constexpr double kRepeatShare = 0.6;
// Unfiltered rows that shrink below this and better than per-row filtering (flat UI, text) are
// not tried with Sub, which only suits dithered gradients.
constexpr double kFlatRatio = 0.08;
// Rows that shrink below this go to the screen coder, the rest to libdeflate's fast level.
constexpr double kCompactRatio = 0.15;
// Coding runs and byte frequencies alone, as zlib's run-length strategy does, beats matches on
// rows filtered one by one where few longer repeats exist: photographs, whose sample shrinks
// to no less than this fraction, and often charts and icons (a flat ground, thin lines,
// gradients). There it must beat matches clearly on the sample, by this share, since over a
// whole band the two come closer than a sample shows.
constexpr double kSparseRatio = 0.25;
constexpr double kRunsShare = 0.9;
constexpr qsizetype kMaxChunkData = qsizetype(1) << 30;

// Where the channels of one pixel lie in memory. Every layout with alpha has 4-byte pixels.
struct Layout {
    int bytesPerPixel;
    int r, g, b, a; // a < 0: no alpha channel
    bool premultiplied;
};

std::optional<Layout> layoutOf(QImage::Format format)
{
    // The ARGB32 family is a native-endian 32-bit word 0xAARRGGBB.
    const bool little = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
    const Layout argb = little ? Layout{4, 2, 1, 0, 3, false} : Layout{4, 1, 2, 3, 0, false};
    switch (format) {
    case QImage::Format_RGBA8888_Premultiplied:
        return Layout{4, 0, 1, 2, 3, true};
    case QImage::Format_RGBA8888:
        return Layout{4, 0, 1, 2, 3, false};
    case QImage::Format_RGBX8888:
        return Layout{4, 0, 1, 2, -1, false};
    case QImage::Format_ARGB32_Premultiplied:
        return Layout{argb.bytesPerPixel, argb.r, argb.g, argb.b, argb.a, true};
    case QImage::Format_ARGB32:
        return argb;
    case QImage::Format_RGB32:
        return Layout{argb.bytesPerPixel, argb.r, argb.g, argb.b, -1, false};
    case QImage::Format_RGB888:
        return Layout{3, 0, 1, 2, -1, false};
    default:
        return std::nullopt;
    }
}

// The cores this process may run on (its CPU affinity), not all the machine has.
int defaultThreadCount()
{
    return std::clamp(QThread::idealThreadCount(), 1, 16);
}

// Runs work(band, worker) for every band on up to `workers` threads (the calling thread is
// worker 0), each taking the next band as it finishes one, so that a band with much detail
// does not hold up the others.
template <typename Work>
void forEachBand(int count, int workers, const Work& work)
{
    std::atomic<int> next{0};
    const auto worker = [&](int index) {
        for (int band = next++; band < count; band = next++)
            work(band, index);
    };
    std::vector<std::jthread> threads;
    const int helpers = std::min(workers, count) - 1;
    threads.reserve(size_t(std::max(helpers, 0)));
    for (int i = 1; i <= helpers; ++i) {
        try {
            threads.emplace_back(worker, i);
        } catch (const std::system_error&) {
            break; // the calling thread does the rest
        }
    }
    worker(0);
}

struct BandRange {
    int first;
    int end;
};

// Bands of equal height from the top (the last may be shorter), at least one row each.
class Bands {
public:
    Bands(int width, int height)
        : m_height(height)
        , m_rows(int(std::clamp<qsizetype>((kPixelsPerBand + width - 1) / width, 1, height)))
    {
    }

    int count() const { return (m_height + m_rows - 1) / m_rows; }
    BandRange operator[](int band) const { return {band * m_rows, std::min(m_height, (band + 1) * m_rows)}; }

private:
    int m_height;
    int m_rows;
};

bool isOpaque(const QImage& image, const Layout& layout, const Bands& bands, int workers)
{
    if (layout.a < 0)
        return true;
    std::atomic<bool> opaque{true};
    const int width = image.width();
    forEachBand(bands.count(), workers, [&](int band, int) {
        const auto [first, end] = bands[band];
        for (int y = first; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            // All pixels of the row and-ed together keep 255 in the alpha byte only when every one has it.
            const uchar* line = image.constScanLine(y);
            quint32 all = ~0u;
            for (int x = 0; x < width; ++x) {
                quint32 pixel;
                std::memcpy(&pixel, line + 4 * qsizetype(x), 4);
                all &= pixel;
            }
            uchar bytes[4];
            std::memcpy(bytes, &all, 4);
            if (bytes[layout.a] != 255)
                opaque = false;
        }
    });
    return opaque;
}

// Pixels of four bytes with red, green and blue first, as three bytes each: two pixels per
// 64-bit word. Every store writes two bytes past its pair, so words go only while a third pixel
// follows.
void packRgb(const uchar* src, uchar* dst, int width)
{
    int x = 0;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        for (; x + 3 <= width; x += 2, src += 8, dst += 6) {
            quint64 pair;
            std::memcpy(&pair, src, 8);
            const quint64 packed = (pair & 0xFFFFFF) | ((pair >> 8) & 0xFFFFFF000000);
            std::memcpy(dst, &packed, 8);
        }
    }
    for (; x < width; ++x, src += 4, dst += 3) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
    }
}

// Just above 2^32 / alpha, for every alpha but 0: multiplying by it and keeping the upper word
// divides any number n below 2^16 by alpha exactly: rounding up adds at most n / 2^32 to the
// quotient, short of the next whole number. Dividing took most of the time spent reading a
// shadow's rows.
constexpr std::array<quint64, 256> alphaReciprocals = [] {
    std::array<quint64, 256> reciprocals{};
    for (quint64 alpha = 1; alpha < 256; ++alpha)
        reciprocals[alpha] = (quint64(1) << 32) / alpha + 1;
    return reciprocals;
}();

// The colour of a premultiplied channel, unpremultiplied with rounding: (channel * 255 +
// alpha / 2) / alpha, at most 255.
inline uint unpremultiplied(uint channel, uint alpha)
{
    return std::min(255u, uint(((channel * 255 + alpha / 2) * alphaReciprocals[alpha]) >> 32));
}

// One premultiplied RGBA pixel as straight RGBA.
inline void unpremultiplyPixel(const uchar* src, uchar* dst)
{
    const uint a = src[3];
    if (a == 255) {
        std::memcpy(dst, src, 4);
    } else if (a == 0) {
        std::memset(dst, 0, 4);
    } else {
        dst[0] = uchar(unpremultiplied(src[0], a));
        dst[1] = uchar(unpremultiplied(src[1], a));
        dst[2] = uchar(unpremultiplied(src[2], a));
        dst[3] = uchar(a);
    }
}

// Premultiplied RGBA in PNG's order as straight RGBA: opaque pixels (most of any capture) are
// copied as they are, four at a time where all four are.
void unpremultiplyRgba(const uchar* src, uchar* dst, int width)
{
    constexpr uchar alphaBytes[8] = {0, 0, 0, 255, 0, 0, 0, 255};
    quint64 alpha;
    std::memcpy(&alpha, alphaBytes, 8);
    int x = 0;
    for (; x + 4 <= width; x += 4, src += 16, dst += 16) {
        quint64 first, second;
        std::memcpy(&first, src, 8);
        std::memcpy(&second, src + 8, 8);
        if ((first & second & alpha) == alpha) {
            std::memcpy(dst, src, 16);
            continue;
        }
        for (int k = 0; k < 16; k += 4)
            unpremultiplyPixel(src + k, dst + k);
    }
    for (; x < width; ++x, src += 4, dst += 4)
        unpremultiplyPixel(src, dst);
}

// One row in PNG's sample order: R, G, B (and unpremultiplied A when withAlpha).
void rawRow(const uchar* src, uchar* dst, int width, const Layout& l, bool withAlpha)
{
    const int step = l.bytesPerPixel;
    const bool pngOrder = step == 4 && l.r == 0 && l.g == 1 && l.b == 2;
    if (pngOrder && !withAlpha) {
        packRgb(src, dst, width);
        return;
    }
    if (pngOrder && l.a == 3) {
        if (l.premultiplied)
            unpremultiplyRgba(src, dst, width);
        else
            std::memcpy(dst, src, size_t(width) * 4);
        return;
    }
    if (!withAlpha) {
        for (int x = 0; x < width; ++x, src += step, dst += 3) {
            dst[0] = src[l.r];
            dst[1] = src[l.g];
            dst[2] = src[l.b];
        }
        return;
    }
    for (int x = 0; x < width; ++x, src += step, dst += 4) {
        const uint a = src[l.a];
        uint r = src[l.r], g = src[l.g], b = src[l.b];
        if (l.premultiplied && a != 255) {
            if (a == 0) {
                r = g = b = 0;
            } else {
                r = unpremultiplied(r, a);
                g = unpremultiplied(g, a);
                b = unpremultiplied(b, a);
            }
        }
        dst[0] = uchar(r);
        dst[1] = uchar(g);
        dst[2] = uchar(b);
        dst[3] = uchar(a);
    }
}

// How the rows of a band are filtered: each with the same one of PNG's five filters (the
// values are PNG's filter types), or each with the filter whose bytes, read as signed
// numbers, add up to the least (libpng's heuristic).
enum class Filtering { none, sub, up, average, paeth, adaptive };

// One of PNG's five filters (adaptive is no filter of its own and never asked for here). The
// loops are kept plain so that the compiler can vectorise them.
void applyFilter(Filtering filter, const uchar* cur, const uchar* prev, uchar* out, qsizetype n, int bpp)
{
    switch (filter) {
    case Filtering::none:
    case Filtering::adaptive:
        std::memcpy(out, cur, size_t(n));
        return;
    case Filtering::sub:
        std::memcpy(out, cur, size_t(bpp));
        for (qsizetype i = bpp; i < n; ++i)
            out[i] = uchar(cur[i] - cur[i - bpp]);
        return;
    case Filtering::up:
        for (qsizetype i = 0; i < n; ++i)
            out[i] = uchar(cur[i] - prev[i]);
        return;
    case Filtering::average:
        for (qsizetype i = 0; i < bpp; ++i)
            out[i] = uchar(cur[i] - (prev[i] >> 1));
        for (qsizetype i = bpp; i < n; ++i)
            out[i] = uchar(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
        return;
    case Filtering::paeth:
        for (qsizetype i = 0; i < bpp; ++i)
            out[i] = uchar(cur[i] - prev[i]);
        for (qsizetype i = bpp; i < n; ++i) {
            const int a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
            const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
            const int predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            out[i] = uchar(cur[i] - predictor);
        }
        return;
    }
}

// A filtered byte read as a signed number, without its sign.
inline uchar magnitude(uchar byte)
{
    return std::min<uchar>(byte, uchar(-byte));
}

inline qint16 absolute(qint16 v)
{
    return v < 0 ? qint16(-v) : v;
}

// The filter libpng's heuristic takes for a row: the one whose bytes, read as signed numbers,
// add up to the least. The five sums come from one pass over the row, so that only the chosen
// filter is written afterwards. The pass works in 16-bit numbers, in stretches short enough
// that their sums cannot overflow, so that the compiler vectorises it well.
Filtering adaptiveChoice(const uchar* cur, const uchar* prev, qsizetype n, int bpp)
{
    std::array<uint, 5> sums{};
    for (qsizetype i = 0; i < bpp; ++i) { // the pixel left of the row counts as zeros
        const uchar x = cur[i], b = prev[i];
        sums[0] += magnitude(x);
        sums[1] += magnitude(x);
        sums[2] += magnitude(uchar(x - b));
        sums[3] += magnitude(uchar(x - (b >> 1)));
        sums[4] += magnitude(uchar(x - b));
    }
    constexpr qsizetype stretch = 256; // 256 bytes of at most 128 each fit in 16 bits
    for (qsizetype i = bpp; i < n;) {
        const qsizetype end = std::min(n, i + stretch);
        quint16 none = 0, sub = 0, up = 0, average = 0, paeth = 0;
        for (; i < end; ++i) {
            const qint16 x = cur[i], a = cur[i - bpp], b = prev[i], c = prev[i - bpp];
            const qint16 pa = absolute(qint16(b - c)), pb = absolute(qint16(a - c)), pc = absolute(qint16(a + b - 2 * c));
            const qint16 predictor = (pa <= pb && pa <= pc) ? a : (pb <= pc ? b : c);
            none += magnitude(uchar(x));
            sub += magnitude(uchar(x - a));
            up += magnitude(uchar(x - b));
            average += magnitude(uchar(x - ((a + b) >> 1)));
            paeth += magnitude(uchar(x - predictor));
        }
        sums[0] += none;
        sums[1] += sub;
        sums[2] += up;
        sums[3] += average;
        sums[4] += paeth;
    }
    // The first of equal sums, in PNG's order, as libpng takes it.
    return Filtering(std::min_element(sums.begin(), sums.end()) - sums.begin());
}

// One filtered row: the filter type byte, then the row's n bytes.
void filterRow(Filtering filtering, const uchar* cur, const uchar* prev, uchar* out, qsizetype n, int bpp)
{
    const Filtering filter = filtering == Filtering::adaptive ? adaptiveChoice(cur, prev, n, bpp) : filtering;
    out[0] = uchar(filter);
    applyFilter(filter, cur, prev, out + 1, n, bpp);
}

// A buffer that only grows and is never cleared: every byte is written before it is read.
// One that is written in full (`filled`) has its pages mapped at once.
class Buffer {
public:
    explicit Buffer(bool filled = false)
        : m_filled(filled)
    {
    }

    uchar* get(size_t size)
    {
        if (size > m_size) {
            m_data = std::make_unique_for_overwrite<uchar[]>(size);
            m_size = size;
            if (m_filled)
                pages::adviseWrite(m_data.get(), size);
        }
        return m_data.get();
    }

private:
    std::unique_ptr<uchar[]> m_data;
    size_t m_size = 0;
    bool m_filled;
};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// zlib with its run-length strategy: matches only repeat the byte before, codes are fitted to
// each block. It beats general matching on photographs, where few longer repeats exist.
class RunLengthCoder {
public:
    RunLengthCoder() = default;
    ~RunLengthCoder()
    {
        if (m_stream)
            deflateEnd(m_stream.get());
    }
    RunLengthCoder(const RunLengthCoder&) = delete;
    RunLengthCoder& operator=(const RunLengthCoder&) = delete;

    // Room for any data of that size, and for the empty stored block that ends a stream another
    // may follow (zlib's bound without a stream holds for every setting).
    static size_t bound(size_t size) { return deflateBound(nullptr, uLong(size)) + 16; }

    // A raw deflate stream of the data: a complete one when `last`, otherwise one that another
    // may follow (no final block, ending on a byte boundary). 0 when it does not fit or zlib
    // cannot start.
    size_t compress(const uchar* data, size_t size, uchar* out, size_t capacity, bool last)
    {
        if (size > std::numeric_limits<uInt>::max() || capacity > std::numeric_limits<uInt>::max() || !ready()
            || deflateReset(m_stream.get()) != Z_OK)
            return 0;
        z_stream& z = *m_stream;
        z.next_in = const_cast<uchar*>(data);
        z.avail_in = uInt(size);
        z.next_out = out;
        z.avail_out = uInt(capacity);
        const int rc = deflate(&z, last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool done = last ? rc == Z_STREAM_END : rc == Z_OK && z.avail_in == 0 && z.avail_out > 0;
        return done ? capacity - z.avail_out : 0;
    }

private:
    // zlib's state, made when first needed.
    bool ready()
    {
        if (m_stream)
            return true;
        auto stream = std::make_unique<z_stream>();
        if (deflateInit2(stream.get(), Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_RLE) != Z_OK)
            return false;
        m_stream = std::move(stream);
        return true;
    }

    std::unique_ptr<z_stream> m_stream; // zlib's state points back to it: it must not move
};

// How a band is encoded: its rows' filtering, and the coder that compresses them.
struct Encoding {
    enum class Coder { matches, runs, screen };
    Filtering filtering = Filtering::adaptive;
    Coder coder = Coder::matches;
    // How hard the coder searches: libdeflate's level, or the screen coder's chain depth.
    int effort = kFastLevel;
};

// What one thread keeps from band to band.
struct Scratch {
    Buffer rows{true}; // the unfiltered row and the one above it
    Buffer filtered{true};
    Buffer compressed;
    Buffer sampleRows{true}; // the sample's unfiltered rows, each run after the row above it
    Buffer sample{true};     // the sample filtered one way
    Buffer trialOutput;
    RunLengthCoder runs;

    // The screen coder for a chain depth, made when first needed.
    ScreenDeflater& screen(int chainDepth, qsizetype rowBytes, int bytesPerPixel)
    {
        std::unique_ptr<ScreenDeflater>& coder = m_screens[chainDepth];
        if (!coder)
            coder = std::make_unique<ScreenDeflater>(rowBytes, bytesPerPixel, chainDepth);
        return *coder;
    }

    // libdeflate's compressor for a level, made when first needed (each holds about a megabyte);
    // nothing when it cannot be made.
    libdeflate_compressor* compressor(int level)
    {
        Compressor& compressor = m_compressors[size_t(level)];
        if (!compressor)
            compressor.reset(libdeflate_alloc_compressor(level));
        return compressor.get();
    }

private:
    std::array<Compressor, std::max(kTrialLevel, kFastLevel) + 1> m_compressors;
    std::map<int, std::unique_ptr<ScreenDeflater>> m_screens;
};

// One band of rows as a raw deflate stream. Every band but the last ends with a non-final
// block on a byte boundary, so the streams join into one; each starts without history.
struct Band {
    QByteArray data;
    quint32 adler = 1;
    qsizetype inputBytes = 0;
    bool ok = false;
};

// About one row in eight of a band, in two or more runs of consecutive rows, each spanning
// deflate's window (so that rows above count, as they do for matches) and lying in the middle
// of its share of the band; a band of at most eight such runs is sampled whole. The ways of
// encoding the band are tried on it. Smaller samples often miss what a band mostly holds: blank
// rows between lines of text, the empty margin of an icon.
struct Sample {
    int runs;
    int length;

    static Sample of(BandRange band, qsizetype rowBytes)
    {
        constexpr qsizetype window = 32 * 1024;
        const int count = band.end - band.first;
        const int length = int(std::min<qsizetype>(count, std::max<qsizetype>(2, (window + rowBytes - 1) / rowBytes)));
        if (count <= 8 * length)
            return {1, count};
        return {std::max(2, (count + 4 * length) / (8 * length)), length};
    }

    int first(BandRange band, int run) const
    {
        const int count = band.end - band.first;
        const int middle = int(qint64(2 * run + 1) * count / (2 * runs));
        return band.first + std::clamp(middle - length / 2, 0, count - length);
    }
};

class BandEncoder {
public:
    BandEncoder(const QImage& image, const Layout& layout, bool withAlpha)
        : m_image(image)
        , m_layout(layout)
        , m_withAlpha(withAlpha)
        , m_bpp(withAlpha ? 4 : 3)
        , m_rowBytes(qsizetype(image.width()) * m_bpp)
    {
    }

    Band encode(BandRange rows, bool last, Scratch& s) const
    {
        Band band;
        const std::optional<Encoding> encoding = chooseEncoding(rows, s);
        if (!encoding)
            return band;
        const size_t size = size_t(rows.end - rows.first) * size_t(m_rowBytes + 1);
        uchar* filtered = s.filtered.get(size);
        filterRows(encoding->filtering, rows, filtered, s);
        band.adler = libdeflate_adler32(1, filtered, size);
        band.inputBytes = qsizetype(size);
        // Compressed into memory the thread keeps, then copied to a band of its own size.
        const size_t written = compress(*encoding, filtered, size, last, s);
        if (written == 0)
            return band;
        band.data.reserve(qsizetype(written) + 8); // room for the end of a continuable stream
        pages::adviseWrite(band.data.data(), size_t(written));
        band.data.append(reinterpret_cast<const char*>(s.compressed.get(0)), qsizetype(written));
        // zlib ends a stream where asked; libdeflate always ends it with a final block.
        band.ok = last || encoding->coder != Encoding::Coder::matches || DeflateStream::makeContinuable(band.data);
        return band;
    }

private:
    // The filtered rows compressed into s.compressed; their size, 0 on failure.
    size_t compress(const Encoding& encoding, const uchar* data, size_t size, bool last, Scratch& s) const
    {
        if (encoding.coder == Encoding::Coder::screen) {
            const size_t bound = ScreenDeflater::bound(size);
            ScreenDeflater& coder = s.screen(encoding.effort, m_rowBytes + 1, m_bpp);
            return coder.compress(data, size, s.compressed.get(bound), bound, last);
        }
        if (encoding.coder == Encoding::Coder::runs) {
            const size_t bound = RunLengthCoder::bound(size);
            return s.runs.compress(data, size, s.compressed.get(bound), bound, last);
        }
        libdeflate_compressor* compressor = s.compressor(encoding.effort);
        if (!compressor)
            return 0;
        const size_t bound = libdeflate_deflate_compress_bound(compressor, size);
        return libdeflate_deflate_compress(compressor, data, size, s.compressed.get(bound), bound);
    }

    void rawRowAt(int y, uchar* out) const { rawRow(m_image.constScanLine(y), out, m_image.width(), m_layout, m_withAlpha); }

    // Filters the rows into out, each after its filter type byte. The row above the image
    // counts as zeros.
    void filterRows(Filtering filtering, BandRange rows, uchar* out, Scratch& s) const
    {
        if (filtering == Filtering::none) {
            for (int y = rows.first; y < rows.end; ++y, out += m_rowBytes + 1) {
                out[0] = uchar(Filtering::none);
                rawRowAt(y, out + 1);
            }
            return;
        }
        uchar* prev = s.rows.get(2 * size_t(m_rowBytes));
        uchar* cur = prev + m_rowBytes;
        if (rows.first == 0)
            std::memset(prev, 0, size_t(m_rowBytes));
        else
            rawRowAt(rows.first - 1, prev);
        for (int y = rows.first; y < rows.end; ++y, out += m_rowBytes + 1) {
            rawRowAt(y, cur);
            filterRow(filtering, cur, prev, out, m_rowBytes, m_bpp);
            std::swap(prev, cur);
        }
    }

    // The encoding under which the band's sample compresses best: unfiltered, Sub or per-row
    // filtering at the trial level; text then goes to the screen coder, and where per-row
    // filtering wins or even the best barely shrinks, the run-length coder is tried too. The
    // coder follows from how far the sample shrank. Text is not tried with Sub: on none of our
    // screens did it win a text band, and the trial is a good part of a terminal's time.
    std::optional<Encoding> chooseEncoding(BandRange rows, Scratch& s) const
    {
        libdeflate_compressor* trial = s.compressor(kTrialLevel);
        if (!trial)
            return std::nullopt;
        const Sample sample = Sample::of(rows, m_rowBytes);
        const size_t size = rawSample(rows, sample, s);
        const size_t bound = std::max(libdeflate_deflate_compress_bound(trial, size), RunLengthCoder::bound(size));
        uchar* output = s.trialOutput.get(bound);
        const auto trialSize = [&](Filtering filtering) {
            const size_t compressed = libdeflate_deflate_compress(trial, filterSample(filtering, sample, s), size, output, bound);
            return compressed == 0 ? bound : compressed;
        };
        const auto below = [&](size_t compressed, double ratio) { return double(compressed) < ratio * double(size); };

        // Rows that shrink this far unfiltered are text, which the screen coder compresses best
        // unfiltered, and then per-row filtering need not be tried. Only rows whose bytes
        // mostly repeat the pixel before can: a photograph is spared the trial.
        const bool repetitive = repeatShare(sample, s) >= kRepeatShare;
        const size_t unfilteredTrial = repetitive ? trialSize(Filtering::none) : bound;
        if (below(unfilteredTrial, kTextRatio))
            return Encoding{Filtering::none, Encoding::Coder::screen, ScreenDeflater::textChainDepth};
        // Photographs barely shrink even filtered row by row; unfiltered or Sub would not do better.
        const size_t adaptive = trialSize(Filtering::adaptive);
        const bool photographic = !below(adaptive, kSparseRatio);
        const size_t unfiltered = photographic ? bound : repetitive ? unfilteredTrial : trialSize(Filtering::none);
        const bool flat = unfiltered <= adaptive && below(unfiltered, kFlatRatio);
        const bool text = below(std::min(unfiltered, adaptive), kTextRatio);
        const size_t sub = photographic || flat || text ? bound : trialSize(Filtering::sub);
        const size_t best = std::min({adaptive, unfiltered, sub});
        const Filtering filtering = best == adaptive ? Filtering::adaptive : best == unfiltered ? Filtering::none : Filtering::sub;

        if (below(best, kTextRatio)) {
            const bool unfilteredToo = double(unfiltered) <= kTextUnfilteredShare * double(adaptive);
            const Filtering textFiltering = unfilteredToo ? Filtering::none : filtering;
            return Encoding{textFiltering, Encoding::Coder::screen, ScreenDeflater::textChainDepth};
        }
        const bool sparse = !below(best, kSparseRatio);
        if (sparse || filtering == Filtering::adaptive) {
            const size_t runs = s.runs.compress(filterSample(Filtering::adaptive, sample, s), size, output, bound, true);
            if (runs != 0 && double(runs) < (sparse ? 1.0 : kRunsShare) * double(best))
                return Encoding{Filtering::adaptive, Encoding::Coder::runs, 0};
        }
        if (below(best, kCompactRatio))
            return Encoding{filtering, Encoding::Coder::screen, kInterfaceChainDepth};
        return Encoding{filtering, Encoding::Coder::matches, kFastLevel};
    }

    // The share of the sample's bytes equal to the same byte of the pixel before.
    double repeatShare(const Sample& sample, Scratch& s) const
    {
        const uchar* raw = s.sampleRows.get(0);
        const qsizetype bytes = m_rowBytes - m_bpp;
        if (bytes <= 0)
            return 0;
        qint64 equal = 0;
        for (int run = 0; run < sample.runs; ++run) {
            const uchar* row = raw + (size_t(run) * size_t(sample.length + 1) + 1) * size_t(m_rowBytes);
            for (int k = 0; k < sample.length; ++k, row += m_rowBytes) {
                // Counted in stretches whose sum fits in a byte-wide lane, so that it vectorises.
                for (qsizetype i = 0; i < bytes;) {
                    const qsizetype end = std::min(bytes, i + 255);
                    uchar count = 0;
                    for (; i < end; ++i)
                        count += uchar(row[i] == row[i + m_bpp]);
                    equal += count;
                }
            }
        }
        return double(equal) / (double(bytes) * sample.runs * sample.length);
    }

    // The sample's unfiltered rows into s.sampleRows, each run after the row above it; the
    // size of the sample once filtered.
    size_t rawSample(BandRange rows, const Sample& sample, Scratch& s) const
    {
        uchar* raw = s.sampleRows.get(size_t(sample.runs) * size_t(sample.length + 1) * size_t(m_rowBytes));
        for (int run = 0; run < sample.runs; ++run) {
            const int first = sample.first(rows, run);
            uchar* at = raw + size_t(run) * size_t(sample.length + 1) * size_t(m_rowBytes);
            if (first == 0)
                std::memset(at, 0, size_t(m_rowBytes));
            else
                rawRowAt(first - 1, at);
            for (int y = first; y < first + sample.length; ++y)
                rawRowAt(y, at + size_t(y - first + 1) * size_t(m_rowBytes));
        }
        return size_t(sample.runs) * size_t(sample.length) * size_t(m_rowBytes + 1);
    }

    // The sample of s.sampleRows filtered one way, into s.sample.
    const uchar* filterSample(Filtering filtering, const Sample& sample, Scratch& s) const
    {
        const uchar* raw = s.sampleRows.get(0);
        uchar* const filtered = s.sample.get(size_t(sample.runs) * size_t(sample.length) * size_t(m_rowBytes + 1));
        uchar* out = filtered;
        for (int run = 0; run < sample.runs; ++run) {
            const uchar* prev = raw + size_t(run) * size_t(sample.length + 1) * size_t(m_rowBytes);
            for (int row = 0; row < sample.length; ++row, prev += m_rowBytes, out += m_rowBytes + 1)
                filterRow(filtering, prev + m_rowBytes, prev, out, m_rowBytes, m_bpp);
        }
        return filtered;
    }

    const QImage& m_image;
    Layout m_layout;
    bool m_withAlpha;
    int m_bpp;
    qsizetype m_rowBytes;
};

void appendBigEndian(QByteArray& out, quint32 v)
{
    const char bytes[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
    out.append(bytes, 4);
}

void appendChunk(QByteArray& out, const char* type, const char* data, qsizetype size)
{
    appendBigEndian(out, quint32(size));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, size);
    appendBigEndian(out, libdeflate_crc32(0, out.constData() + start, size_t(size) + 4)); // zlib's CRC, faster
}

void appendChunk(QByteArray& out, const char* type, const QByteArray& data)
{
    appendChunk(out, type, data.constData(), data.size());
}

QByteArray bigEndianWord(quint32 v)
{
    QByteArray b;
    appendBigEndian(b, v);
    return b;
}

QByteArray header(const QImage& image, bool withAlpha)
{
    QByteArray ihdr = bigEndianWord(quint32(image.width())) + bigEndianWord(quint32(image.height()));
    const char rest[5] = {8, char(withAlpha ? 6 : 2), 0, 0, 0};
    ihdr.append(rest, 5);
    return ihdr;
}

// The bands as one zlib stream in IDAT chunks. Below a chunk's limit (any screen) the bands are
// copied into their place by the threads at once, each with the checksum of what it copied:
// copying a capture's megabytes twice on one thread held the others up.
void appendImageData(QByteArray& out, const std::vector<Band>& parts, int threads)
{
    const char zlibHeader[2] = {'\x78', '\x5e'}; // deflate, 32 KiB window, fast compression
    qsizetype streamSize = sizeof zlibHeader + 4;
    uLong adler = 1;
    for (const Band& band : parts) {
        streamSize += band.data.size();
        adler = adler32_combine(adler, band.adler, z_off_t(band.inputBytes));
    }
    const QByteArray adlerBytes = bigEndianWord(quint32(adler));
    if (streamSize > kMaxChunkData) {
        QByteArray stream(zlibHeader, sizeof zlibHeader);
        stream.reserve(streamSize);
        for (const Band& band : parts)
            stream.append(band.data);
        stream.append(adlerBytes);
        for (qsizetype at = 0; at < stream.size(); at += kMaxChunkData)
            appendChunk(out, "IDAT", stream.constData() + at, std::min(kMaxChunkData, stream.size() - at));
        return;
    }
    const qsizetype start = out.size();
    out.reserve(start + 8 + streamSize + 4 + 12); // and IEND
    appendBigEndian(out, quint32(streamSize));
    out.append("IDAT", 4);
    out.append(zlibHeader, sizeof zlibHeader);
    std::vector<qsizetype> offsets(parts.size());
    qsizetype at = out.size();
    for (size_t i = 0; i < parts.size(); ++i) {
        offsets[i] = at;
        at += parts[i].data.size();
    }
    pages::adviseWrite(out.data() + out.size(), size_t(at - out.size()));
    out.resize(at);
    char* const bytes = out.data();
    std::vector<quint32> crcs(parts.size());
    // A thread for each megabyte at most: starting one costs more than copying less.
    const int copiers = int(std::clamp<qsizetype>(streamSize >> 20, 1, threads));
    forEachBand(int(parts.size()), copiers, [&](int i, int) {
        const QByteArray& data = parts[size_t(i)].data;
        std::memcpy(bytes + offsets[size_t(i)], data.constData(), size_t(data.size()));
        crcs[size_t(i)] = libdeflate_crc32(0, data.constData(), size_t(data.size()));
    });
    uLong crc = libdeflate_crc32(0, out.constData() + start + 4, 4 + sizeof zlibHeader);
    for (size_t i = 0; i < parts.size(); ++i)
        crc = crc32_combine(crc, crcs[i], z_off_t(parts[i].data.size()));
    out.append(adlerBytes);
    appendBigEndian(out, quint32(libdeflate_crc32(quint32(crc), adlerBytes.constData(), 4)));
}

struct Chunk {
    const char* type;
    QByteArray data;
};

// sRGB for sRGB and untagged images, the ICC profile for any other colour space.
std::optional<Chunk> colourChunk(const QImage& image)
{
    const QColorSpace space = image.colorSpace();
    if (!space.isValid() || space == QColorSpace(QColorSpace::SRgb))
        return Chunk{"sRGB", QByteArray(1, '\0')}; // perceptual intent
    const QByteArray profile = space.iccProfile();
    if (profile.isEmpty())
        return std::nullopt;
    uLongf size = compressBound(uLong(profile.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(profile.constData()),
                  uLong(profile.size()), Z_BEST_COMPRESSION)
        != Z_OK)
        return std::nullopt;
    packed.truncate(qsizetype(size));
    // Profile name, its terminating NUL, compression method 0, the compressed profile.
    return Chunk{"iCCP", QByteArray("ICC Profile") + QByteArray(2, '\0') + packed};
}

} // namespace

std::optional<QByteArray> write(const QImage& image, double dotsPerInch)
{
    return write(image, dotsPerInch, defaultThreadCount());
}

std::optional<QByteArray> write(const QImage& input, double dotsPerInch, int threads)
{
    if (input.isNull())
        return std::nullopt;
    QImage image = input;
    std::optional<Layout> layout = layoutOf(image.format());
    if (!layout) {
        image = image.convertToFormat(image.hasAlphaChannel() ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        layout = layoutOf(image.format());
        if (image.isNull() || !layout)
            return std::nullopt;
    }
    threads = std::max(threads, 1);
    const Bands bands(image.width(), image.height());
    const bool withAlpha = !isOpaque(image, *layout, bands, threads);

    std::vector<Band> parts(static_cast<size_t>(bands.count()));
    std::vector<Scratch> scratch(static_cast<size_t>(std::min(threads, bands.count())));
    const BandEncoder encoder(image, *layout, withAlpha);
    forEachBand(bands.count(), threads, [&](int i, int worker) {
        parts[size_t(i)] = encoder.encode(bands[i], i + 1 == bands.count(), scratch[size_t(worker)]);
    });
    scratch.clear();

    if (std::any_of(parts.begin(), parts.end(), [](const Band& band) { return !band.ok; }))
        return std::nullopt;

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    appendChunk(out, "IHDR", header(image, withAlpha));
    if (std::isfinite(dotsPerInch) && dotsPerInch > 0) {
        const auto perMetre = quint32(std::clamp<double>(std::round(dotsPerInch / 0.0254), 1, 0x7FFFFFFF));
        appendChunk(out, "pHYs", bigEndianWord(perMetre) + bigEndianWord(perMetre) + QByteArray(1, '\1'));
    }
    if (const auto colour = colourChunk(image))
        appendChunk(out, colour->type, colour->data);
    appendImageData(out, parts, threads);
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace tarnwick::PngWriter

#include "Tarnwick/Core/PngWriter.h"

#include "Tarnwick/Core/DeflateStream.h"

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
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace tarnwick::PngWriter {

namespace {

// libdeflate's level 2 compresses screenshots better than zlib's level 5, several times faster.
constexpr int kDeflateLevel = 2;
// Only compares ways of filtering on a sample; the fastest level ranks them alike.
constexpr int kTrialLevel = 1;
// Below this many pixels per band, splitting costs more than it saves.
constexpr qsizetype kPixelsPerBand = 256 * 1024;
// A band's filtered rows are held in memory while it is encoded.
constexpr qsizetype kMaxPixelsPerBand = 8 * 1024 * 1024;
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
int threadCount()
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

// Rows split evenly; no band is empty as long as there are no more bands than rows.
BandRange bandRows(int band, int bands, int height)
{
    return {int(qint64(band) * height / bands), int(qint64(band + 1) * height / bands)};
}

bool isOpaque(const QImage& image, const Layout& layout, int bands, int workers)
{
    if (layout.a < 0)
        return true;
    std::atomic<bool> opaque{true};
    const int width = image.width();
    forEachBand(bands, workers, [&](int band, int) {
        const auto [first, end] = bandRows(band, bands, image.height());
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

// One row in PNG's sample order: R, G, B (and unpremultiplied A when withAlpha).
void rawRow(const uchar* src, uchar* dst, int width, const Layout& l, bool withAlpha)
{
    const int step = l.bytesPerPixel;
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
                r = std::min(255u, (r * 255 + a / 2) / a);
                g = std::min(255u, (g * 255 + a / 2) / a);
                b = std::min(255u, (b * 255 + a / 2) / a);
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

uint signedSum(const uchar* bytes, qsizetype n)
{
    uint sum = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const int v = static_cast<signed char>(bytes[i]);
        sum += uint(v < 0 ? -v : v);
    }
    return sum;
}

// One filtered row: the filter type byte, then the row's n bytes.
void filterRow(Filtering filtering, const uchar* cur, const uchar* prev, uchar* out, qsizetype n, int bpp,
               std::vector<uchar>& candidate)
{
    if (filtering != Filtering::adaptive) {
        out[0] = uchar(filtering);
        applyFilter(filtering, cur, prev, out + 1, n, bpp);
        return;
    }
    // Up first: rows equal to the one above are common in screenshots and cost nothing.
    candidate.resize(size_t(n));
    Filtering best = Filtering::up;
    applyFilter(best, cur, prev, out + 1, n, bpp);
    uint bestCost = signedSum(out + 1, n);
    for (const Filtering f : {Filtering::sub, Filtering::none, Filtering::average, Filtering::paeth}) {
        if (bestCost == 0)
            break;
        applyFilter(f, cur, prev, candidate.data(), n, bpp);
        const uint cost = signedSum(candidate.data(), n);
        if (cost < bestCost) {
            std::memcpy(out + 1, candidate.data(), size_t(n));
            best = f;
            bestCost = cost;
        }
    }
    out[0] = uchar(best);
}

// A buffer that only grows and is never cleared: every byte is written before it is read.
class Buffer {
public:
    uchar* get(size_t size)
    {
        if (size > m_size) {
            m_data = std::make_unique_for_overwrite<uchar[]>(size);
            m_size = size;
        }
        return m_data.get();
    }

private:
    std::unique_ptr<uchar[]> m_data;
    size_t m_size = 0;
};

struct CompressorFree {
    void operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
};
using Compressor = std::unique_ptr<libdeflate_compressor, CompressorFree>;

// What one thread keeps from band to band.
struct Scratch {
    Buffer rows; // the unfiltered row and the one above it
    Buffer filtered;
    Buffer sample;
    Buffer trialOutput;
    std::vector<uchar> candidate;
    Compressor compressor{libdeflate_alloc_compressor(kDeflateLevel)};
    Compressor trialCompressor{libdeflate_alloc_compressor(kTrialLevel)};
};

// One band of rows as a raw deflate stream. Every band but the last ends with a non-final
// block on a byte boundary, so the streams join into one; each starts without history.
struct Band {
    QByteArray data;
    quint32 adler = 1;
    qsizetype inputBytes = 0;
    bool ok = false;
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
        if (!s.compressor || !s.trialCompressor)
            return band;
        const Filtering filtering = chooseFiltering(rows, s);
        const size_t size = size_t(rows.end - rows.first) * size_t(m_rowBytes + 1);
        uchar* filtered = s.filtered.get(size);
        filterRows(filtering, rows, filtered, s);

        band.adler = libdeflate_adler32(1, filtered, size);
        band.inputBytes = qsizetype(size);
        band.data.resize(qsizetype(libdeflate_deflate_compress_bound(s.compressor.get(), size)));
        const size_t written =
            libdeflate_deflate_compress(s.compressor.get(), filtered, size, band.data.data(), size_t(band.data.size()));
        if (written == 0)
            return band;
        band.data.truncate(qsizetype(written));
        band.ok = last || DeflateStream::makeContinuable(band.data);
        return band;
    }

private:
    // Filters the rows into out, each after its filter type byte. The row above the image
    // counts as zeros.
    void filterRows(Filtering filtering, BandRange rows, uchar* out, Scratch& s) const
    {
        if (filtering == Filtering::none) {
            for (int y = rows.first; y < rows.end; ++y, out += m_rowBytes + 1) {
                out[0] = uchar(Filtering::none);
                rawRow(m_image.constScanLine(y), out + 1, m_image.width(), m_layout, m_withAlpha);
            }
            return;
        }
        uchar* prev = s.rows.get(2 * size_t(m_rowBytes));
        uchar* cur = prev + m_rowBytes;
        if (rows.first == 0)
            std::memset(prev, 0, size_t(m_rowBytes));
        else
            rawRow(m_image.constScanLine(rows.first - 1), prev, m_image.width(), m_layout, m_withAlpha);
        for (int y = rows.first; y < rows.end; ++y, out += m_rowBytes + 1) {
            rawRow(m_image.constScanLine(y), cur, m_image.width(), m_layout, m_withAlpha);
            filterRow(filtering, cur, prev, out, m_rowBytes, m_bpp, s.candidate);
            std::swap(prev, cur);
        }
    }

    // The way of filtering under which a sample of the band compresses best: a few runs of
    // consecutive rows spread over it.
    Filtering chooseFiltering(BandRange rows, Scratch& s) const
    {
        constexpr int runRows = 4;
        const int count = rows.end - rows.first;
        const bool whole = count <= 3 * runRows;
        const int runs = whole ? 1 : std::clamp(count / 64, 3, 8);
        const int length = whole ? count : runRows;
        const size_t size = size_t(runs) * size_t(length) * size_t(m_rowBytes + 1);
        uchar* sample = s.sample.get(size);
        const size_t bound = libdeflate_deflate_compress_bound(s.trialCompressor.get(), size);
        uchar* output = s.trialOutput.get(bound);

        Filtering best = Filtering::adaptive;
        size_t bestSize = std::numeric_limits<size_t>::max();
        // Unfiltered rows suit flat areas and text, Sub dithered gradients, the per-row choice
        // photographs; a fixed Up, Average or Paeth is rarely better than the last.
        for (const Filtering filtering : {Filtering::none, Filtering::sub, Filtering::adaptive}) {
            for (int r = 0; r < runs; ++r) {
                const int first = rows.first + (runs == 1 ? 0 : int(qint64(r) * (count - length) / (runs - 1)));
                filterRows(filtering, {first, first + length}, sample + size_t(r) * length * size_t(m_rowBytes + 1), s);
            }
            size_t compressed = libdeflate_deflate_compress(s.trialCompressor.get(), sample, size, output, bound);
            // A short sample undervalues what unfiltered screenshot rows gain from repeats farther
            // apart than it reaches (flat areas, the same glyphs again), so they are favoured a little.
            if (filtering == Filtering::none)
                compressed = compressed * 10 / 11;
            if (compressed < bestSize) {
                best = filtering;
                bestSize = compressed;
            }
        }
        return best;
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
    const uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.constData() + start), uInt(size + 4));
    appendBigEndian(out, quint32(crc));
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

// A few bands per thread balance the work; each band costs a fresh deflate history.
int bandCount(const QImage& image, int threads)
{
    const qsizetype pixels = qsizetype(image.width()) * image.height();
    const qsizetype wanted = std::max<qsizetype>(4 * threads, (pixels + kMaxPixelsPerBand - 1) / kMaxPixelsPerBand);
    return int(std::clamp<qsizetype>(pixels / kPixelsPerBand, 1, std::min<qsizetype>(wanted, image.height())));
}

} // namespace

std::optional<QByteArray> write(const QImage& input, double dotsPerInch)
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
    const int threads = threadCount();
    const int bands = bandCount(image, threads);
    const bool withAlpha = !isOpaque(image, *layout, bands, threads);

    std::vector<Band> parts(static_cast<size_t>(bands));
    std::vector<Scratch> scratch(static_cast<size_t>(std::min(threads, bands)));
    const BandEncoder encoder(image, *layout, withAlpha);
    forEachBand(bands, threads, [&](int i, int worker) {
        parts[size_t(i)] = encoder.encode(bandRows(i, bands, image.height()), i + 1 == bands, scratch[size_t(worker)]);
    });
    scratch.clear();

    QByteArray stream("\x78\x5e", 2); // deflate, 32 KiB window, fast compression
    uLong adler = 1;
    for (const Band& band : parts) {
        if (!band.ok)
            return std::nullopt;
        stream.append(band.data);
        adler = adler32_combine(adler, band.adler, z_off_t(band.inputBytes));
    }
    stream.append(bigEndianWord(quint32(adler)));

    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    out.reserve(stream.size() + 1024);
    appendChunk(out, "IHDR", header(image, withAlpha));
    if (std::isfinite(dotsPerInch) && dotsPerInch > 0) {
        const auto perMetre = quint32(std::clamp<double>(std::round(dotsPerInch / 0.0254), 1, 0x7FFFFFFF));
        appendChunk(out, "pHYs", bigEndianWord(perMetre) + bigEndianWord(perMetre) + QByteArray(1, '\1'));
    }
    if (const auto colour = colourChunk(image))
        appendChunk(out, colour->type, colour->data);
    for (qsizetype at = 0; at < stream.size(); at += kMaxChunkData)
        appendChunk(out, "IDAT", stream.constData() + at, std::min(kMaxChunkData, stream.size() - at));
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace tarnwick::PngWriter

#include "Tarnwick/Core/PngWriter.h"

#include <QColorSpace>
#include <QSysInfo>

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

// With per-row adaptive filters, level 5 keeps screenshots within a few per cent of the
// default level's size (level 4 already loses about 10 %) in about half its time.
constexpr int kDeflateLevel = 5;
// Below this many pixels per band, splitting costs more than it saves.
constexpr qsizetype kPixelsPerBand = 256 * 1024;
constexpr int kMaxBands = 64;
constexpr qsizetype kMaxChunkData = qsizetype(1) << 30;

// Where the channels of one pixel lie in memory.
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

int threadCount()
{
    return int(std::clamp(std::thread::hardware_concurrency(), 1u, 16u));
}

// Runs work(0) ... work(count - 1) on up to threadCount() threads, each taking the next band
// as it finishes one, so that a band with much detail does not hold up the others.
template <typename Work>
void forEachBand(int count, const Work& work)
{
    std::atomic<int> next{0};
    const auto worker = [&] {
        for (int band = next++; band < count; band = next++)
            work(band);
    };
    std::vector<std::jthread> threads;
    const int helpers = std::min(threadCount(), count) - 1;
    threads.reserve(size_t(std::max(helpers, 0)));
    for (int i = 0; i < helpers; ++i) {
        try {
            threads.emplace_back(worker);
        } catch (const std::system_error&) {
            break; // the calling thread does the rest
        }
    }
    worker();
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

bool isOpaque(const QImage& image, const Layout& layout, int bands)
{
    if (layout.a < 0)
        return true;
    std::atomic<bool> opaque{true};
    forEachBand(bands, [&](int band) {
        const auto [first, end] = bandRows(band, bands, image.height());
        for (int y = first; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            const uchar* p = image.constScanLine(y) + layout.a;
            uchar all = 255;
            for (int x = 0; x < image.width(); ++x)
                all &= p[x * layout.bytesPerPixel];
            if (all != 255)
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

// Filters one row with each of PNG's five filters and keeps the one whose bytes, read as
// signed numbers, add up to the least (libpng's heuristic). The loops are kept plain so
// that the compiler can vectorise them.
class RowFilter {
public:
    RowFilter(qsizetype rowBytes, int bpp)
        : m_rowBytes(rowBytes)
        , m_bpp(bpp)
    {
        for (auto& c : m_candidates)
            c.resize(static_cast<size_t>(rowBytes + 1));
    }

    // The filtered row, its filter type byte first.
    const std::vector<uchar>& filter(const uchar* cur, const uchar* prev)
    {
        // Up first: rows equal to the one above are common in screenshots and cost nothing.
        static constexpr std::array order{2, 1, 0, 3, 4};
        int best = -1;
        uint bestCost = 0;
        for (const int f : order) {
            uchar* out = m_candidates[size_t(f)].data();
            out[0] = uchar(f);
            apply(f, cur, prev, out + 1);
            const uint c = cost(out + 1);
            if (best < 0 || c < bestCost) {
                best = f;
                bestCost = c;
            }
            if (bestCost == 0)
                break;
        }
        return m_candidates[size_t(best)];
    }

private:
    uint cost(const uchar* bytes) const
    {
        uint sum = 0;
        for (qsizetype i = 0; i < m_rowBytes; ++i) {
            const int v = static_cast<signed char>(bytes[i]);
            sum += uint(v < 0 ? -v : v);
        }
        return sum;
    }

    void apply(int filter, const uchar* cur, const uchar* prev, uchar* out) const
    {
        const qsizetype n = m_rowBytes;
        const int bpp = m_bpp;
        switch (filter) {
        case 0:
            std::memcpy(out, cur, size_t(n));
            return;
        case 1:
            std::memcpy(out, cur, size_t(bpp));
            for (qsizetype i = bpp; i < n; ++i)
                out[i] = uchar(cur[i] - cur[i - bpp]);
            return;
        case 2:
            for (qsizetype i = 0; i < n; ++i)
                out[i] = uchar(cur[i] - prev[i]);
            return;
        case 3:
            for (qsizetype i = 0; i < bpp; ++i)
                out[i] = uchar(cur[i] - (prev[i] >> 1));
            for (qsizetype i = bpp; i < n; ++i)
                out[i] = uchar(cur[i] - ((cur[i - bpp] + prev[i]) >> 1));
            return;
        default:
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

    qsizetype m_rowBytes;
    int m_bpp;
    std::array<std::vector<uchar>, 5> m_candidates;
};

struct DeflateEnd {
    void operator()(z_stream* s) const
    {
        deflateEnd(s);
        delete s;
    }
};
using Deflater = std::unique_ptr<z_stream, DeflateEnd>;

Deflater makeDeflater()
{
    auto* s = new z_stream{};
    // Raw deflate (the zlib wrapper is written once for all bands); the largest hash tables.
    if (deflateInit2(s, kDeflateLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
        delete s;
        return nullptr;
    }
    return Deflater(s);
}

// One band of rows as a raw deflate fragment. Every band but the last ends on a byte
// boundary with a sync flush and without the final-block bit, so the fragments join into
// one stream; each band starts without history, so no match reaches into another band.
struct Band {
    QByteArray data;
    uLong adler = 1;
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

    Band encode(BandRange rows, bool last) const
    {
        Band band;
        Deflater z = makeDeflater();
        if (!z)
            return band;
        const qsizetype input = qsizetype(rows.end - rows.first) * (m_rowBytes + 1);
        // Never written beyond what deflate produces, so the pages it does not reach are never touched.
        band.data.resize(qsizetype(deflateBound(z.get(), uLong(input)) + 64));
        makeRoom(*z, band.data);

        std::vector<uchar> prev(static_cast<size_t>(m_rowBytes), 0);
        std::vector<uchar> cur(static_cast<size_t>(m_rowBytes));
        if (rows.first > 0)
            rawRow(m_image.constScanLine(rows.first - 1), prev.data(), m_image.width(), m_layout, m_withAlpha);
        RowFilter filter(m_rowBytes, m_bpp);
        for (int y = rows.first; y < rows.end; ++y) {
            rawRow(m_image.constScanLine(y), cur.data(), m_image.width(), m_layout, m_withAlpha);
            const std::vector<uchar>& filtered = filter.filter(cur.data(), prev.data());
            band.adler = adler32(band.adler, filtered.data(), uInt(filtered.size()));
            const int flush = y + 1 < rows.end ? Z_NO_FLUSH : (last ? Z_FINISH : Z_SYNC_FLUSH);
            if (!feed(*z, filtered, flush, band.data))
                return band;
            std::swap(prev, cur);
        }
        band.data.truncate(qsizetype(z->total_out));
        band.inputBytes = input;
        band.ok = true;
        return band;
    }

private:
    static bool feed(z_stream& z, const std::vector<uchar>& in, int flush, QByteArray& out)
    {
        z.next_in = const_cast<uchar*>(in.data());
        z.avail_in = uInt(in.size());
        for (;;) {
            const int rc = deflate(&z, flush);
            if (rc == Z_STREAM_ERROR)
                return false;
            if (z.avail_in == 0 && z.avail_out > 0 && (flush != Z_FINISH || rc == Z_STREAM_END))
                return true;
            if (z.avail_out == 0)
                makeRoom(z, out);
        }
    }

    // Points deflate at the unused rest of `out`, growing it when it is full.
    static void makeRoom(z_stream& z, QByteArray& out)
    {
        const auto used = qsizetype(z.total_out);
        if (used == out.size())
            out.resize(used * 2);
        z.next_out = reinterpret_cast<Bytef*>(out.data()) + used;
        z.avail_out = uInt(std::min<qsizetype>(out.size() - used, std::numeric_limits<uInt>::max()));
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
int bandCount(const QImage& image)
{
    const qsizetype pixels = qsizetype(image.width()) * image.height();
    return int(std::clamp<qsizetype>(pixels / kPixelsPerBand, 1, std::min({4 * threadCount(), kMaxBands, image.height()})));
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
    const int bands = bandCount(image);
    const bool withAlpha = !isOpaque(image, *layout, bands);

    std::vector<Band> parts(static_cast<size_t>(bands));
    const BandEncoder encoder(image, *layout, withAlpha);
    forEachBand(bands, [&](int i) { parts[size_t(i)] = encoder.encode(bandRows(i, bands, image.height()), i + 1 == bands); });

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

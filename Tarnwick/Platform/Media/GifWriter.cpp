/*
 * Writes an animated GIF in which each frame stores only what differs from the picture on screen.
 * quantize() reduces a picture to a palette and indices without touching any writer; add()
 * compares that frame with m_shown, marks the pixels to keep as transparent, and writes the
 * rectangle around the rest. Since m_shown carries over from one add() to the next, frames must be
 * added in display order and by one thread at a time. create() writes the header and loop block
 * before any frame, and finish() closes the file and reports whether that worked.
 */
#include "Tarnwick/Platform/Media/GifWriter.h"

#include <QFile>

#include <gif_lib.h>
#include <libimagequant.h>

#include <algorithm>
#include <cstring>

namespace tarnwick {

namespace {

struct AttrDeleter {
    void operator()(liq_attr* attr) const { liq_attr_destroy(attr); }
};
struct ImageDeleter {
    void operator()(liq_image* image) const { liq_image_destroy(image); }
};
struct ResultDeleter {
    void operator()(liq_result* result) const { liq_result_destroy(result); }
};

// Only the first three bytes are read, so a 3-byte RGB pixel can be compared with a 4-byte RGBA
// one. The result is squared, from 0 to 3 * 255 * 255 = 195075.
int distance(const uint8_t* a, const uint8_t* b)
{
    const int r = int(a[0]) - b[0];
    const int g = int(a[1]) - b[1];
    const int bl = int(a[2]) - b[2];
    return r * r + g * g + bl * bl;
}

// The corners are inclusive, hence the + 1 wherever a width or height is taken. It starts out
// empty, with right below left.
struct Box {
    int left = 0, top = 0, right = -1, bottom = -1;
    bool isEmpty() const { return right < left; }
    void add(int x, int y)
    {
        if (isEmpty()) {
            left = right = x;
            top = bottom = y;
            return;
        }
        left = std::min(left, x);
        right = std::max(right, x);
        top = std::min(top, y);
        bottom = std::max(bottom, y);
    }
};

} // namespace

GifWriter::Options GifWriter::options(RecordingSettings::GIFQuality quality)
{
    // Chosen with bench_video_files: past speed 8 libimagequant loses little and halves its
    // time; light dithering keeps the files small and close to the movie.
    switch (quality) {
    case RecordingSettings::GIFQuality::low:
        // The values are speed, maxQuality, dithering and keepTolerance, in the order Options
        // declares them.
        return Options{10, 70, 0.3f, 64};
    case RecordingSettings::GIFQuality::medium:
        return Options{8, 85, 0.5f, 24};
    case RecordingSettings::GIFQuality::high:
        return Options{6, 100, 0.8f, 8};
    }
    return Options{};
}

std::optional<GifWriter::Frame> GifWriter::quantize(const QImage& picture, const Options& options)
{
    Frame frame;
    frame.source = picture.format() == QImage::Format_RGBA8888 ? picture : picture.convertToFormat(QImage::Format_RGBA8888);
    const int width = frame.source.width();
    const int height = frame.source.height();
    // libimagequant is given only a pointer, a width and a height, so the rows must follow one
    // another without padding.
    if (width <= 0 || height <= 0 || frame.source.bytesPerLine() != qsizetype(width) * 4)
        return std::nullopt;
    std::unique_ptr<liq_attr, AttrDeleter> attr(liq_attr_create());
    if (!attr)
        return std::nullopt;
    // One colour fewer than a GIF palette holds, which leaves index 255 free for transparency.
    liq_set_max_colors(attr.get(), 255);
    liq_set_speed(attr.get(), options.speed);
    // With a minimum of 0, no picture is turned down for coming out too poor.
    liq_set_quality(attr.get(), 0, options.maxQuality);
    // The image reads its pixels from frame.source without copying them, so that must stay alive
    // and unchanged until the remapping is done.
    std::unique_ptr<liq_image, ImageDeleter> image(
        liq_image_create_rgba(attr.get(), frame.source.constBits(), width, height, 0));
    if (!image)
        return std::nullopt;
    liq_result* raw = nullptr;
    if (liq_image_quantize(image.get(), attr.get(), &raw) != LIQ_OK)
        return std::nullopt;
    std::unique_ptr<liq_result, ResultDeleter> result(raw);
    liq_set_dithering_level(result.get(), options.dithering);
    frame.indices.resize(size_t(width) * height);
    if (liq_write_remapped_image(result.get(), image.get(), frame.indices.data(), frame.indices.size()) != LIQ_OK)
        return std::nullopt;
    // Taken after the remapping, which may still adjust the colours.
    const liq_palette* palette = liq_get_palette(result.get());
    for (unsigned i = 0; i < palette->count && i < transparentIndex; ++i)
        frame.palette.push_back({palette->entries[i].r, palette->entries[i].g, palette->entries[i].b});
    if (frame.palette.empty())
        return std::nullopt;
    return frame;
}

GifWriter::GifWriter(GifFileType* file, QSize size, const Options& options)
    : m_file(file),
      m_size(size),
      m_options(options),
      m_shown(size_t(size.width()) * size.height() * 3)
{ }

GifWriter::~GifWriter()
{
    // After finish() the pointer is null and there is nothing left to close.
    int error = 0;
    if (m_file)
        EGifCloseFile(m_file, &error);
}

CaptureResult<std::unique_ptr<GifWriter>> GifWriter::create(const QString& path, QSize size, const Options& options)
{
    // GIF stores its width and height in 16 bits each.
    if (size.isEmpty() || size.width() > 65535 || size.height() > 65535)
        return CaptureError::encodingFailed();
    int error = 0;
    GifFileType* file = EGifOpenFileName(QFile::encodeName(path).constData(), false, &error);
    if (!file)
        return CaptureError::writeFailed(QStringLiteral("Creating the GIF: ") + QString::fromUtf8(GifErrorString(error)));
    // From here the writer owns the file, so every early return below also closes it.
    std::unique_ptr<GifWriter> writer(new GifWriter(file, size, options));
    // Selects GIF89a, which the loop block and the frame delays need; it must come before the
    // screen descriptor, as that call writes the version.
    EGifSetGifVersion(file, true);
    if (EGifPutScreenDesc(file, size.width(), size.height(), 8, 0, nullptr) == GIF_ERROR)
        return *writer->failure(file->Error);
    // The NETSCAPE2.0 block with a loop count of 0: the animation repeats for ever.
    static const unsigned char loop[3] = {1, 0, 0};
    if (EGifPutExtensionLeader(file, APPLICATION_EXT_FUNC_CODE) == GIF_ERROR
        || EGifPutExtensionBlock(file, 11, "NETSCAPE2.0") == GIF_ERROR || EGifPutExtensionBlock(file, 3, loop) == GIF_ERROR
        || EGifPutExtensionTrailer(file) == GIF_ERROR)
        return *writer->failure(file->Error);
    return writer;
}

std::optional<CaptureError> GifWriter::failure(int code) const
{
    if (code == E_GIF_ERR_DISK_IS_FULL)
        return CaptureError::diskFull();
    if (code == E_GIF_ERR_NOT_WRITEABLE || code == E_GIF_ERR_OPEN_FAILED)
        return CaptureError::writeNotPermitted();
    return CaptureError::writeFailed(QStringLiteral("Writing the GIF: ") + QString::fromUtf8(GifErrorString(code)));
}

std::optional<CaptureError> GifWriter::add(const Frame& frame, int delayHundredths)
{
    const int width = m_size.width();
    const int height = m_size.height();
    if (frame.source.size() != m_size || frame.indices.size() != size_t(width) * height)
        return CaptureError::encodingFailed();
    // Decide pixel by pixel what is drawn, and update what is shown.
    std::vector<uint8_t> indices(frame.indices);
    Box changed;
    bool keptAny = false;
    for (int y = 0; y < height; ++y) {
        const uint8_t* source = frame.source.constScanLine(y);
        uint8_t* index = indices.data() + size_t(y) * width;
        uint8_t* shown = m_shown.data() + size_t(y) * width * 3;
        for (int x = 0; x < width; ++x, source += 4, shown += 3) {
            // Indices past the palette fall back to its last colour. The palette must not be
            // empty, which quantize() ensures.
            const uint8_t* colour = frame.palette[std::min<size_t>(index[x], frame.palette.size() - 1)].data();
            // The first frame has nothing beneath it, so it draws every pixel. With a tolerance of
            // 8 and a new colour at distance 3, the shown colour is kept up to distance 11.
            if (m_frames > 0 && distance(shown, source) <= distance(colour, source) + m_options.keepTolerance) {
                index[x] = transparentIndex;
                keptAny = true;
                continue;
            }
            // The palette colour is remembered, not the source pixel, because that is what the
            // viewer sees. Later frames are thus measured against the real picture and small
            // errors do not pile up.
            std::memcpy(shown, colour, 3);
            changed.add(x, y);
        }
    }
    if (changed.isEmpty())
        changed.add(0, 0);  // a frame that changes nothing still holds its time

    GraphicsControlBlock control{};
    // The frame stays on screen under the next one, which is what lets transparent pixels show the
    // earlier picture.
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = std::clamp(delayHundredths, 1, 65535);
    control.TransparentColor = keptAny ? transparentIndex : NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    const size_t length = EGifGCBToExtension(&control, extension);
    if (EGifPutExtension(m_file, GRAPHICS_EXT_FUNC_CODE, int(length), extension) == GIF_ERROR)
        return failure(m_file->Error);

    // A colour map's size must be a power of two, so the palette is filled up with black to 256
    // entries, which also makes index 255 valid.
    GifColorType colours[256] = {};
    for (size_t i = 0; i < frame.palette.size(); ++i)
        colours[i] = GifColorType{frame.palette[i][0], frame.palette[i][1], frame.palette[i][2]};
    ColorMapObject* map = GifMakeMapObject(256, colours);
    if (!map)
        return CaptureError::encodingFailed();
    const int put = EGifPutImageDesc(m_file, changed.left, changed.top, changed.right - changed.left + 1,
                                     changed.bottom - changed.top + 1, false, map);
    // giflib has made its own copy of the map by now, so it is freed whether or not the write
    // worked.
    GifFreeMapObject(map);
    if (put == GIF_ERROR)
        return failure(m_file->Error);
    // Kept pixels inside the rectangle are written too, as the transparent index.
    for (int y = changed.top; y <= changed.bottom; ++y) {
        uint8_t* row = indices.data() + size_t(y) * width + changed.left;
        if (EGifPutLine(m_file, row, changed.right - changed.left + 1) == GIF_ERROR)
            return failure(m_file->Error);
    }
    ++m_frames;
    return std::nullopt;
}

std::optional<CaptureError> GifWriter::finish()
{
    int error = 0;
    // Cleared first so that the destructor does not close the file a second time. giflib frees the
    // file even when closing fails, which is why the code is read from `error`. Nothing may be
    // added afterwards.
    GifFileType* file = std::exchange(m_file, nullptr);
    if (EGifCloseFile(file, &error) == GIF_ERROR)
        return failure(error);
    return std::nullopt;
}

} // namespace tarnwick

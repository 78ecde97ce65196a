/*
 * Turns image files or bytes into bitmaps of the standard format, with a display scale derived
 * from the stored resolution. The leading bytes choose between libspng, libjpeg, libheif and Qt,
 * and each decoder gives back a Picture or nothing. Files come in through FileBytes, which has to
 * outlive the decoding because the decoders read straight from its view. Thumbnails first try Qt's
 * reduced-size reading where it applies and otherwise shrink a full decode. The functions that
 * return futures run this same code on Qt's global thread pool.
 */
#include "Tarnwick/Core/ImageDecoder.h"

#include "Tarnwick/Core/Bitmap.h"
#include "Tarnwick/Core/HeifPtr.h"
#include "Tarnwick/Core/JpegErrors.h"

#include <QBuffer>
#include <QColorSpace>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QtConcurrent/QtConcurrentRun>

#include <spng.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jerror.h>

namespace tarnwick::ImageDecoder {

namespace {

// What a codec gives back: the standard bitmap and the resolution stored in the file, if any.
struct Picture {
    QImage image;
    std::optional<double> dotsPerInch;
};

bool withinPixelCap(qint64 width, qint64 height)
{
    // Dividing the cap instead of multiplying the sides cannot overflow, and the sign checks
    // before it rule out a division by zero.
    return width > 0 && height > 0 && width <= maxPixelCount / height;
}

// Files keep dots per metre (or per centimetre) as whole numbers, so a whole number of dots
// per inch comes back up to one such step off; it is snapped back (5669 per metre is 144 dpi).
double dotsPerInchFromPerMetre(double perMetre)
{
    const double dpi = perMetre * 0.0254;
    const double whole = std::round(dpi);
    // 5669 per metre gives 143.9926, within one step of 144, so 144 is returned; 3000 per metre
    // gives 76.2, too far from 76, and stays as it is.
    return std::abs(dpi - whole) <= 0.0254 ? whole : dpi;
}

// Straight alpha to premultiplied, rounding to nearest as Qt does.
void premultiply(QImage& image)
{
    for (int y = 0; y < image.height(); ++y) {
        uchar* p = image.scanLine(y);
        for (int x = 0; x < image.width(); ++x, p += 4) {
            const uint a = p[3];
            // The formula below would leave an opaque pixel unchanged, so it is skipped.
            if (a == 255)
                continue;
            // Adding 255 before dividing by 510 is a rounded division by 255 in integers: 200 at
            // alpha 128 becomes 51455 / 510 = 100.
            for (int c = 0; c < 3; ++c)
                p[c] = uchar((p[c] * a * 2 + 255) / 510);
        }
    }
}

QColorSpace colourSpaceFromIcc(const QByteArray& profile)
{
    return Bitmap::colorSpaceFor(QColorSpace::fromIccProfile(profile));
}

// --- PNG (libspng) ---------------------------------------------------------------------

struct SpngFree {
    void operator()(spng_ctx* ctx) const { spng_ctx_free(ctx); }
};

// Deflate packs at most about 1032 bytes into one, so a file smaller than its pixels divided
// by that is truncated or lies about its size: it is refused before the bitmap is allocated.
qint64 minimumPngSize(const spng_ihdr& header)
{
    // Palette and plain grey images carry a single channel per pixel.
    const int channels = header.color_type == SPNG_COLOR_TYPE_TRUECOLOR_ALPHA ? 4
                         : header.color_type == SPNG_COLOR_TYPE_TRUECOLOR       ? 3
                         : header.color_type == SPNG_COLOR_TYPE_GRAYSCALE_ALPHA ? 2
                                                                                : 1;
    // The 7 rounds a partly used byte up and the 1 is the filter byte in front of each row. At
    // 1000 × 1000 in 8-bit RGBA a row takes 4001 bytes, so the file must have at least 4001000 /
    // 1032 = 3876.
    const qint64 rowBytes = (qint64(header.width) * channels * header.bit_depth + 7) / 8 + 1;
    return rowBytes * header.height / 1032;
}

std::optional<Picture> decodePng(QByteArrayView data)
{
    std::unique_ptr<spng_ctx, SpngFree> ctx(spng_ctx_new(0));
    if (!ctx || spng_set_png_buffer(ctx.get(), data.data(), size_t(data.size())) != 0)
        return std::nullopt;
    spng_set_chunk_limits(ctx.get(), 64u << 20, 64u << 20); // text and profiles, not pixels
    spng_ihdr header{};
    // The cap is tested before minimumPngSize multiplies the dimensions, and both before any pixel
    // memory is requested.
    if (spng_get_ihdr(ctx.get(), &header) != 0 || !withinPixelCap(header.width, header.height)
        || data.size() < minimumPngSize(header))
        return std::nullopt;
    size_t bytes = 0;
    if (spng_decoded_image_size(ctx.get(), SPNG_FMT_RGBA8, &bytes) != 0)
        return std::nullopt;
    QImage image(int(header.width), int(header.height), Bitmap::standardFormat);
    // The decoder writes its rows without gaps, so the bitmap's byte count has to match exactly or
    // the rows would land at wrong offsets. The flag at the end turns a tRNS chunk into alpha.
    if (image.isNull() || size_t(image.sizeInBytes()) != bytes
        || spng_decode_image(ctx.get(), image.bits(), bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS) != 0)
        return std::nullopt;
    // PNG stores straight alpha, so the colours are multiplied only once all pixels are in.
    premultiply(image);

    spng_iccp iccp{};
    // An image without a readable profile is taken to be sRGB.
    image.setColorSpace(spng_get_iccp(ctx.get(), &iccp) == 0
                            ? colourSpaceFromIcc(QByteArray(iccp.profile, qsizetype(iccp.profile_len)))
                            : QColorSpace(QColorSpace::SRgb));
    Picture picture{image, std::nullopt};
    spng_phys phys{};
    // Unit 1 means per metre; otherwise the two numbers give only the pixel's shape and say
    // nothing about resolution.
    if (spng_get_phys(ctx.get(), &phys) == 0 && phys.unit_specifier == 1 && phys.ppu_x > 0)
        picture.dotsPerInch = dotsPerInchFromPerMetre(phys.ppu_x);
    return picture;
}

// --- JPEG (libjpeg-turbo) --------------------------------------------------------------

void jpegQuiet(j_common_ptr) {}

// Warnings stay quiet, except that a file which ends early is an error, not a grey picture.
void jpegWarning(j_common_ptr info, int level)
{
    // Negative levels are warnings, the others trace messages. At an early end libjpeg would
    // supply a fake end marker and carry on, so jpegFail is called to abandon the read.
    if (level < 0 && info->err->msg_code == JWRN_JPEG_EOF)
        jpegFail(info);
}

// Filled by readJpeg and owned by its caller. After a failure it may be partly filled, and
// decodeJpeg then drops it.
struct JpegResult {
    QImage image;
    QByteArray iccProfile;
    std::optional<double> dotsPerInch;
};

// CMYK is kept apart from failure so that decodeJpeg can try Qt's reader instead of giving up.
enum class JpegRead { done, failed, cmyk };

// libjpeg reports errors by longjmp: this function holds only plain C state, and everything
// with a destructor lives in the caller's `out`, so the jump skips no destructor.
JpegRead readJpeg(QByteArrayView data, JpegResult& out)
{
    // Zeroed so that the cleanup after a jump finds no memory manager to release if none had been
    // created yet.
    jpeg_decompress_struct info{};
    JpegErrors errors{};
    // Fills in the default handlers, so it has to come before the three replacements below, which
    // it would overwrite.
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    errors.manager.output_message = jpegQuiet;
    errors.manager.emit_message = jpegWarning;
    // The jump target must be set before the first library call that can fail; an error in any
    // later call lands here and releases the decoder.
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&info);
        return JpegRead::failed;
    }
    jpeg_create_decompress(&info);
    jpeg_mem_src(&info, reinterpret_cast<const unsigned char*>(data.data()), static_cast<unsigned long>(data.size()));
    // Colour profiles travel in APP2 markers, which libjpeg discards unless told to keep them
    // before the header is read.
    jpeg_save_markers(&info, JPEG_APP0 + 2, 0xFFFF);
    jpeg_read_header(&info, TRUE);
    const bool cmyk = info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK;
    // Only the header has been read here, so an oversized picture is refused before its bitmap
    // exists. CMYK is reported whatever its size, because decodeWithQt applies the cap itself.
    if (cmyk || !withinPixelCap(info.image_width, info.image_height)) {
        jpeg_destroy_decompress(&info);
        return cmyk ? JpegRead::cmyk : JpegRead::failed;
    }
    info.out_color_space = JCS_EXT_RGBA; // opaque RGBA: already the standard bitmap
    jpeg_start_decompress(&info);
    out.image = QImage(int(info.output_width), int(info.output_height), Bitmap::standardFormat);
    if (out.image.isNull()) {
        jpeg_destroy_decompress(&info);
        return JpegRead::failed;
    }
    // Reading a row advances output_scanline, which both ends the loop and selects the next target
    // row.
    while (info.output_scanline < info.output_height) {
        JSAMPROW row = out.image.scanLine(int(info.output_scanline));
        jpeg_read_scanlines(&info, &row, 1);
    }
    JOCTET* icc = nullptr;
    unsigned int iccLength = 0;
    // The library allocates the profile with malloc, so it is copied and then freed here.
    if (jpeg_read_icc_profile(&info, &icc, &iccLength)) {
        out.iccProfile = QByteArray(reinterpret_cast<const char*>(icc), qsizetype(iccLength));
        std::free(icc);
    }
    // Unit 1 is dots per inch and 2 dots per centimetre, hence the factor of 100 to reach metres.
    // Unit 0 gives only an aspect ratio and leaves the resolution unset.
    if (info.saw_JFIF_marker && info.X_density > 0) {
        if (info.density_unit == 1)
            out.dotsPerInch = info.X_density;
        else if (info.density_unit == 2)
            out.dotsPerInch = dotsPerInchFromPerMetre(info.X_density * 100.0);
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    return JpegRead::done;
}

// Declared ahead because decodeJpeg falls back on it.
std::optional<Picture> decodeWithQt(QByteArrayView data);

std::optional<Picture> decodeJpeg(QByteArrayView data)
{
    JpegResult result;
    switch (readJpeg(data, result)) {
    case JpegRead::failed:
        return std::nullopt;
    case JpegRead::cmyk: // libjpeg has no conversion from CMYK to RGB; Qt's reader does it
        return decodeWithQt(data);
    case JpegRead::done:
        break;
    }
    result.image.setColorSpace(result.iccProfile.isEmpty() ? QColorSpace(QColorSpace::SRgb)
                                                           : colourSpaceFromIcc(result.iccProfile));
    return Picture{result.image, result.dotsPerInch};
}

// --- HEIF and AVIF (libheif) -----------------------------------------------------------

QColorSpace heifColourSpace(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    // An embedded ICC profile takes precedence. Failing that, the coded primaries are looked at,
    // where only those of Display P3 are told apart and the rest count as sRGB.
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        QByteArray profile(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
            return colourSpaceFromIcc(profile);
    }
    heif_color_profile_nclx* nclx = nullptr;
    if (heif_image_handle_get_nclx_color_profile(handle, &nclx).code == heif_error_Ok && nclx) {
        const bool p3 = nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1;
        // The answer is copied into `p3` first, so the profile can be freed on both paths.
        heif_nclx_color_profile_free(nclx);
        if (p3)
            return QColorSpace(QColorSpace::DisplayP3);
    }
    return QColorSpace(QColorSpace::SRgb);
}

std::optional<Picture> decodeHeif(QByteArrayView data)
{
    HeifPtr<heif_context> ctx(heif_context_alloc());
    // The context keeps reading from the caller's bytes, so `data` must stay valid until the
    // picture is decoded.
    if (!ctx || heif_context_read_from_memory_without_copy(ctx.get(), data.data(), size_t(data.size()), nullptr).code
                    != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(ctx.get(), &rawHandle).code != heif_error_Ok)
        return std::nullopt;
    HeifPtr<heif_image_handle> handle(rawHandle);
    // Checked on the handle, before the costly decoding allocates anything.
    if (!withinPixelCap(heif_image_handle_get_width(handle.get()), heif_image_handle_get_height(handle.get())))
        return std::nullopt;
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    HeifPtr<heif_image> decoded(rawImage);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    // The decoded image reports its own dimensions, so the cap is applied again to the numbers
    // that size the bitmap and the copy.
    if (!plane || !withinPixelCap(width, height))
        return std::nullopt;
    QImage image(width, height, Bitmap::standardFormat);
    if (image.isNull())
        return std::nullopt;
    // Rows are copied one by one because libheif may pad them, making `stride` larger than width ×
    // 4.
    for (int y = 0; y < height; ++y)
        std::memcpy(image.scanLine(y), plane + qsizetype(y) * stride, size_t(width) * 4);
    // Multiplying pixels that are already premultiplied would darken their translucent parts.
    if (!heif_image_is_premultiplied_alpha(decoded.get()))
        premultiply(image);
    image.setColorSpace(heifColourSpace(handle.get()));
    return Picture{image, std::nullopt};
}

// --- everything else (Qt) --------------------------------------------------------------

// Qt's own allocation limit stays in force here; our cap is checked first all the same.
std::optional<Picture> decodeWithQt(QByteArrayView data)
{
    // Wraps the caller's bytes without copying them; they only need to last until this function
    // returns.
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The stored orientation is not applied, so a CMYK JPEG sent here is treated like one read by
    // readJpeg, which ignores it as well.
    reader.setAutoTransform(false);
    // Taken from the header before decoding. A format whose reader cannot tell its size in advance
    // is refused below.
    const QSize size = reader.size();
    QImage image;
    if (!size.isValid() || !withinPixelCap(size.width(), size.height()) || !reader.read(&image))
        return std::nullopt;
    return Picture{Bitmap::standardized(image), std::nullopt};
}

enum class Kind { png, jpeg, heif, other };

Kind kindOf(QByteArrayView data)
{
    if (data.startsWith(QByteArrayView("\x89PNG\r\n\x1a\n", 8)))
        return Kind::png;
    if (data.startsWith(QByteArrayView("\xff\xd8\xff", 3)))
        return Kind::jpeg;
    // Files of this container family begin with a four-byte box size followed by "ftyp". The brand
    // after it is not examined, so other members of the family also go to libheif. The length test
    // must come first, as `sliced` requires the range to exist.
    if (data.size() >= 12 && data.sliced(4, 4) == QByteArrayView("ftyp"))
        return Kind::heif;
    return Kind::other;
}

std::optional<Picture> decodePicture(QByteArrayView data)
{
    switch (kindOf(data)) {
    case Kind::png:
        return decodePng(data);
    case Kind::jpeg:
        return decodeJpeg(data);
    case Kind::heif:
        return decodeHeif(data);
    case Kind::other:
        break;
    }
    return decodeWithQt(data);
}

// The file's bytes, mapped rather than copied where the file system allows. Only regular
// files: a FIFO would block the open and a device would be read for ever.
class FileBytes {
public:
    explicit FileBytes(const QString& path)
        : m_file(path)
    {
        // On failure the view simply stays empty, which is how callers notice it.
        if (!QFileInfo(path).isFile() || !m_file.open(QIODevice::ReadOnly))
            return;
        // An empty mapping is not possible, so a file reporting size 0 is read instead, as is one
        // that cannot be mapped.
        if (const uchar* mapped = m_file.size() > 0 ? m_file.map(0, m_file.size()) : nullptr)
            m_view = QByteArrayView(mapped, m_file.size());
        else
            m_view = m_copy = m_file.readAll();
    }

    QByteArrayView bytes() const { return m_view; }

private:
    QFile m_file;
    QByteArray m_copy;
    // Points into the mapping held by `m_file` or into `m_copy`, so it is valid only while this
    // object lives.
    QByteArrayView m_view;
};

std::optional<Picture> decodeFile(const QString& path)
{
    // A named local, so that the mapping stays in place until decodePicture has returned.
    const FileBytes file(path);
    if (file.bytes().isEmpty())
        return std::nullopt;
    return decodePicture(file.bytes());
}

QSize fitted(QSize size, int longest)
{
    const int longer = std::max(size.width(), size.height());
    // Smaller pictures are never enlarged.
    if (longer <= longest)
        return size;
    const double factor = double(longest) / longer;
    // 4000 × 3000 fitted to 256 gives 256 × 192. The minimum of 1 matters for thin strips: 5000 ×
    // 3 would round to a height of 0.
    return QSize(std::max(1, int(std::lround(size.width() * factor))),
                 std::max(1, int(std::lround(size.height() * factor))));
}

// JPEGs and Qt's formats: the reader scales while decoding and applies the orientation.
std::optional<QImage> thumbnailWithQt(QByteArrayView data, int maxPixels)
{
    QByteArray bytes = QByteArray::fromRawData(data.data(), data.size());
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || !withinPixelCap(size.width(), size.height()))
        return std::nullopt;
    reader.setAutoTransform(true);
    // The scaled size applies before the rotation. Since only the longer side is limited, a
    // quarter turn afterwards still leaves the result within `maxPixels`.
    reader.setScaledSize(fitted(size, maxPixels));
    QImage image;
    if (!reader.read(&image))
        return std::nullopt;
    return Bitmap::standardized(image);
}

std::optional<QImage> thumbnailNow(const QString& path, int maxPixels)
{
    if (maxPixels <= 0)
        return std::nullopt;
    const FileBytes file(path);
    const Kind kind = kindOf(file.bytes());
    // An unreadable file has no bytes and counts as `other`, so it ends with Qt's failed attempt.
    if (kind == Kind::jpeg || kind == Kind::other) {
        if (auto image = thumbnailWithQt(file.bytes(), maxPixels))
            return image;
        // decodePicture would only hand this kind to Qt again.
        if (kind == Kind::other)
            return std::nullopt;
    }
    // PNG and HEIF cannot be decoded at a reduced size; big JPEGs beyond Qt's limit land here too.
    const std::optional<Picture> picture = decodePicture(file.bytes());
    if (!picture)
        return std::nullopt;
    const QSize size = fitted(picture->image.size(), maxPixels);
    if (size == picture->image.size())
        return picture->image;
    // `size` already has the right proportions, so the aspect ratio is not worked out a second
    // time. Standardising again gives the result the same format as a picture returned unscaled.
    return Bitmap::standardized(
        picture->image.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

} // namespace

double scaleForResolution(std::optional<double> dotsPerInch)
{
    const double dpi = dotsPerInch.value_or(72);
    // NaN would pass through both the rounding and the clamp, so it is caught here.
    if (!std::isfinite(dpi))
        return 1;
    // 144 dpi gives 2, 96 gives 1.33 and so 1, and 300 gives 4 and is held to 3. A missing
    // resolution counts as 72 and gives 1.
    return std::clamp(std::round(dpi / 72), 1.0, 3.0);
}

std::optional<QImage> load(const QString& path)
{
    if (auto picture = decodeFile(path))
        return picture->image;
    return std::nullopt;
}

std::optional<Decoded> decode(const QByteArray& data)
{
    if (data.isEmpty())
        return std::nullopt;
    if (auto picture = decodePicture(data))
        return Decoded{picture->image, scaleForResolution(picture->dotsPerInch)};
    return std::nullopt;
}

QFuture<std::optional<QImage>> loadInBackground(const QString& path)
{
    // The path is captured by value because the task may run after the caller's string is gone.
    return QtConcurrent::run([path] { return load(path); });
}

QFuture<std::optional<Decoded>> loadWithScale(const QString& path)
{
    // The return type is spelled out because the two returns, a Decoded and nullopt, would not
    // deduce to one type.
    return QtConcurrent::run([path]() -> std::optional<Decoded> {
        if (auto picture = decodeFile(path))
            return Decoded{picture->image, scaleForResolution(picture->dotsPerInch)};
        return std::nullopt;
    });
}

QFuture<std::optional<QImage>> thumbnail(const QString& path, int maxPixels)
{
    return QtConcurrent::run([path, maxPixels] { return thumbnailNow(path, maxPixels); });
}

} // namespace tarnwick::ImageDecoder

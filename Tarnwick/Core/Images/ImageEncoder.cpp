/*
 * Turns an image into the bytes of a PNG, JPEG, HEIC or AVIF file in memory. encode() brings
 * quality into range, then hands the image to the codec for the format: PNG goes straight to its
 * writer, JPEG is flattened onto white first, and HEIC and AVIF are standardized and need the
 * plugin to be present. Only the JPEG path is written out here: encodeJpeg() works out libjpeg's
 * settings, and writeJpeg() drives the compressor, whose output passes through JpegDestination
 * into the caller's byte array.
 */
#include "Tarnwick/Core/Images/ImageEncoder.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/HeifPlugin.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/Core/Images/JpegErrors.h"
#include "Tarnwick/Core/Images/PngWriter.h"
#include "KestrinKit/KestrinPlugins/FeaturePlugin.h"

#include <QColorSpace>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

namespace tarnwick::ImageEncoder {

namespace {

// An image without a colour space is not equal to sRGB, but its ICC profile is empty, so its JPEG
// carries no profile either.
bool isSRgb(const QImage& image)
{
    return image.colorSpace() == QColorSpace(QColorSpace::SRgb);
}

// --- JPEG (libjpeg-turbo) --------------------------------------------------------------

// Collects the compressed bytes in a QByteArray of the caller's.
struct JpegDestination {
    jpeg_destination_mgr manager;
    QByteArray* out;
    JOCTET chunk[64 * 1024];

    // The cast holds only while manager is the first member, because info->dest points at it.
    static JpegDestination* of(j_compress_ptr info) { return reinterpret_cast<JpegDestination*>(info->dest); }
    static void start(j_compress_ptr info)
    {
        of(info)->manager.next_output_byte = of(info)->chunk;
        of(info)->manager.free_in_buffer = sizeof chunk;
    }
    static boolean flushChunk(j_compress_ptr info)
    {
        // libjpeg calls this when the buffer is full and does not keep free_in_buffer exact then,
        // so the whole chunk is taken.
        of(info)->out->append(reinterpret_cast<const char*>(of(info)->chunk), qsizetype(sizeof chunk));
        start(info);
        return TRUE;
    }
    static void finish(j_compress_ptr info)
    {
        // Only the last, partly filled chunk is left: with 65,000 of its 65,536 bytes free, 536
        // are appended.
        const size_t used = sizeof chunk - of(info)->manager.free_in_buffer;
        of(info)->out->append(reinterpret_cast<const char*>(of(info)->chunk), qsizetype(used));
    }
};

// libjpeg reports errors by longjmp: this function holds only plain C state and the output
// lives in the caller, so the jump skips no destructor.
bool writeJpeg(const QImage& standard, int quality, int dotsPerInch, const QByteArray& iccProfile, QByteArray& out)
{
    jpeg_compress_struct info{};
    JpegErrors errors{};
    // Made before setjmp and never reassigned, so the pointer is still good after a jump and the
    // return there frees it.
    auto destination = std::make_unique<JpegDestination>();
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpegFail;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    destination->out = &out;
    destination->manager.init_destination = JpegDestination::start;
    destination->manager.empty_output_buffer = JpegDestination::flushChunk;
    destination->manager.term_destination = JpegDestination::finish;
    info.dest = &destination->manager;
    info.image_width = JDIMENSION(standard.width());
    info.image_height = JDIMENSION(standard.height());
    info.input_components = 4;
    info.in_color_space = JCS_EXT_RGBX; // opaque: flattened onto white before
    // Reads in_color_space, so that is set first; it also resets the density, which is why the
    // resolution follows.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (dotsPerInch > 0) {
        info.write_JFIF_header = TRUE;
        info.density_unit = 1;
        info.X_density = info.Y_density = UINT16(dotsPerInch);
    }
    jpeg_start_compress(&info, TRUE);
    // libjpeg takes a profile only between the start of compression and the first row.
    if (!iccProfile.isEmpty())
        jpeg_write_icc_profile(&info, reinterpret_cast<const JOCTET*>(iccProfile.constData()),
                               unsigned(iccProfile.size()));
    while (info.next_scanline < info.image_height) {
        auto row = const_cast<JSAMPROW>(standard.constScanLine(int(info.next_scanline)));
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

std::optional<QByteArray> encodeJpeg(const QImage& standard, double quality, double scale)
{
    // A quality of 0.8 becomes 80, and 0 becomes 1, the lowest libjpeg uses.
    const int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
    const double dpi = scale * 72;
    // JFIF holds at most 65535; the rounding must not see a larger number.
    const int dotsPerInch = std::isfinite(dpi) && dpi >= 1 ? int(std::lround(std::min(dpi, 65535.0))) : 0;
    QByteArray out;
    // After a failure out may hold the chunks already flushed, so it is dropped.
    if (!writeJpeg(standard, q, dotsPerInch, isSRgb(standard) ? QByteArray() : standard.colorSpace().iccProfile(), out))
        return std::nullopt;
    return out;
}

} // namespace

std::optional<QByteArray> encode(const QImage& image, ImageFormat format, double quality, double scale)
{
    if (image.isNull())
        return std::nullopt;
    // NaN would pass through clamp unchanged, so it and the infinities count as full quality.
    quality = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
    switch (format) {
    case ImageFormat::png:
        return PngWriter::write(image, scale * 72);
    case ImageFormat::jpeg: {
        const std::optional<QImage> flat = ImageProcessing::flattenedOntoWhite(image);
        return flat ? encodeJpeg(*flat, quality, scale) : std::nullopt;
    }
    case ImageFormat::heic:
    case ImageFormat::avif: {
        const auto& opened = kestrin::FeaturePlugin::shared<HeifPlugin>();
        const auto* plugin = std::get_if<const HeifPlugin*>(&opened);
        if (!plugin)
            return std::nullopt;
        const QImage standard = Bitmap::standardized(image);
        return format == ImageFormat::heic ? (*plugin)->encodeHeic(standard, quality)
                                           : (*plugin)->encodeAvif(standard, quality);
    }
    }
    return std::nullopt;
}

} // namespace tarnwick::ImageEncoder

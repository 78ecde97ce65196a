#include "Tarnwick/Core/Images/ImageEncoder.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/HeifPtr.h"
#include "Tarnwick/Core/Images/ImageProcessing.h"
#include "Tarnwick/Core/Images/JpegErrors.h"
#include "Tarnwick/Core/Images/PngWriter.h"

#include <QColorSpace>

#include <avif/avif.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>

namespace tarnwick::ImageEncoder {

namespace {

bool isSRgb(const QImage& image)
{
    return image.colorSpace() == QColorSpace(QColorSpace::SRgb);
}

bool isOpaque(const QImage& standard)
{
    for (int y = 0; y < standard.height(); ++y) {
        const uchar* p = standard.constScanLine(y) + 3;
        for (int x = 0; x < standard.width(); ++x)
            if (p[4 * x] != 255)
                return false;
    }
    return true;
}

// --- JPEG (libjpeg-turbo) --------------------------------------------------------------

// Collects the compressed bytes in a QByteArray of the caller's.
struct JpegDestination {
    jpeg_destination_mgr manager;
    QByteArray* out;
    JOCTET chunk[64 * 1024];

    static JpegDestination* of(j_compress_ptr info) { return reinterpret_cast<JpegDestination*>(info->dest); }
    static void start(j_compress_ptr info)
    {
        of(info)->manager.next_output_byte = of(info)->chunk;
        of(info)->manager.free_in_buffer = sizeof chunk;
    }
    static boolean flushChunk(j_compress_ptr info)
    {
        of(info)->out->append(reinterpret_cast<const char*>(of(info)->chunk), qsizetype(sizeof chunk));
        start(info);
        return TRUE;
    }
    static void finish(j_compress_ptr info)
    {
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
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    if (dotsPerInch > 0) {
        info.write_JFIF_header = TRUE;
        info.density_unit = 1;
        info.X_density = info.Y_density = UINT16(dotsPerInch);
    }
    jpeg_start_compress(&info, TRUE);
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
    const int q = std::clamp(int(std::lround(quality * 100)), 1, 100);
    const double dpi = scale * 72;
    // JFIF holds at most 65535; the rounding must not see a larger number.
    const int dotsPerInch = std::isfinite(dpi) && dpi >= 1 ? int(std::lround(std::min(dpi, 65535.0))) : 0;
    QByteArray out;
    if (!writeJpeg(standard, q, dotsPerInch, isSRgb(standard) ? QByteArray() : standard.colorSpace().iccProfile(), out))
        return std::nullopt;
    return out;
}

// --- HEIC (libheif with x265) ----------------------------------------------------------

bool ok(const heif_error& error)
{
    return error.code == heif_error_Ok;
}

bool tagHeifColour(heif_image* image, const QImage& source)
{
    if (!isSRgb(source)) {
        const QByteArray profile = source.colorSpace().iccProfile();
        return ok(heif_image_set_raw_color_profile(image, "prof", profile.constData(), size_t(profile.size())));
    }
    HeifPtr<heif_color_profile_nclx> nclx(heif_nclx_color_profile_alloc());
    if (!nclx)
        return false;
    nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
    nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    return ok(heif_image_set_nclx_color_profile(image, nclx.get()));
}

heif_error appendToByteArray(heif_context*, const void* data, size_t size, void* target)
{
    static_cast<QByteArray*>(target)->append(static_cast<const char*>(data), qsizetype(size));
    return heif_error{heif_error_Ok, heif_suberror_Unspecified, ""};
}

std::optional<QByteArray> encodeHeic(const QImage& standard, double quality)
{
    HeifPtr<heif_context> ctx(heif_context_alloc());
    heif_encoder* rawEncoder = nullptr;
    if (!ctx || !ok(heif_context_get_encoder_for_format(ctx.get(), heif_compression_HEVC, &rawEncoder)))
        return std::nullopt;
    HeifPtr<heif_encoder> encoder(rawEncoder);
    heif_encoder_set_lossy_quality(encoder.get(), std::clamp(int(std::lround(quality * 100)), 0, 100));
    heif_encoder_set_parameter_string(encoder.get(), "preset", "medium"); // libheif would pick "slow": seconds more for 4K

    const bool opaque = isOpaque(standard);
    const QImage pixels = standard.convertToFormat(opaque ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    heif_image* rawImage = nullptr;
    if (pixels.isNull()
        || !ok(heif_image_create(pixels.width(), pixels.height(), heif_colorspace_RGB,
                                 opaque ? heif_chroma_interleaved_RGB : heif_chroma_interleaved_RGBA, &rawImage)))
        return std::nullopt;
    HeifPtr<heif_image> image(rawImage);
    if (!ok(heif_image_add_plane(image.get(), heif_channel_interleaved, pixels.width(), pixels.height(), 8)))
        return std::nullopt;
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(image.get(), heif_channel_interleaved, &stride);
    const size_t rowBytes = size_t(pixels.width()) * (opaque ? 3 : 4);
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), rowBytes);
    if (!tagHeifColour(image.get(), standard))
        return std::nullopt;

    heif_image_handle* rawHandle = nullptr;
    if (!ok(heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, &rawHandle)))
        return std::nullopt;
    HeifPtr<heif_image_handle> handle(rawHandle);
    QByteArray out;
    heif_writer writer{1, appendToByteArray};
    if (!ok(heif_context_write(ctx.get(), &writer, &out)) || out.isEmpty())
        return std::nullopt;
    return out;
}

// --- AVIF (libavif) --------------------------------------------------------------------

struct AvifFree {
    void operator()(avifImage* p) const { avifImageDestroy(p); }
    void operator()(avifEncoder* p) const { avifEncoderDestroy(p); }
};

struct AvifOutput {
    avifRWData data = AVIF_DATA_EMPTY;
    ~AvifOutput() { avifRWDataFree(&data); }
};

// Speed 8 of libaom's 0-10: seconds rather than minutes for a 4K screenshot.
constexpr int kAvifSpeed = 8;

std::optional<QByteArray> encodeAvif(const QImage& standard, double quality)
{
    const bool opaque = isOpaque(standard);
    const QImage pixels = standard.convertToFormat(opaque ? QImage::Format_RGB888 : QImage::Format_RGBA8888);
    // 4:4:4 keeps the edges of text and thin lines sharp in colour.
    std::unique_ptr<avifImage, AvifFree> image(
        avifImageCreate(uint32_t(pixels.width()), uint32_t(pixels.height()), 8, AVIF_PIXEL_FORMAT_YUV444));
    if (pixels.isNull() || !image)
        return std::nullopt;
    image->yuvRange = AVIF_RANGE_FULL;
    image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
    if (isSRgb(standard)) {
        image->colorPrimaries = AVIF_COLOR_PRIMARIES_BT709;
        image->transferCharacteristics = AVIF_TRANSFER_CHARACTERISTICS_SRGB;
    } else {
        const QByteArray profile = standard.colorSpace().iccProfile();
        avifImageSetProfileICC(image.get(), reinterpret_cast<const uint8_t*>(profile.constData()), size_t(profile.size()));
    }
    avifRGBImage rgb;
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = opaque ? AVIF_RGB_FORMAT_RGB : AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    rgb.pixels = const_cast<uint8_t*>(pixels.constBits());
    rgb.rowBytes = uint32_t(pixels.bytesPerLine());
    if (avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK)
        return std::nullopt;

    std::unique_ptr<avifEncoder, AvifFree> encoder(avifEncoderCreate());
    if (!encoder)
        return std::nullopt;
    encoder->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    encoder->speed = kAvifSpeed;
    const int quantizer = std::clamp(int(std::lround((1 - quality) * AVIF_QUANTIZER_WORST_QUALITY)),
                                     AVIF_QUANTIZER_BEST_QUALITY, AVIF_QUANTIZER_WORST_QUALITY);
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
    AvifOutput out;
    if (avifEncoderWrite(encoder.get(), image.get(), &out.data) != AVIF_RESULT_OK || out.data.size == 0)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(out.data.data), qsizetype(out.data.size));
}

} // namespace

std::optional<QByteArray> encode(const QImage& image, ImageFormat format, double quality, double scale)
{
    if (image.isNull())
        return std::nullopt;
    quality = std::isfinite(quality) ? std::clamp(quality, 0.0, 1.0) : 1.0;
    switch (format) {
    case ImageFormat::png:
        return PngWriter::write(image, scale * 72);
    case ImageFormat::jpeg: {
        const std::optional<QImage> flat = ImageProcessing::flattenedOntoWhite(image);
        return flat ? encodeJpeg(*flat, quality, scale) : std::nullopt;
    }
    case ImageFormat::heic:
        return encodeHeic(Bitmap::standardized(image), quality);
    case ImageFormat::avif:
        return encodeAvif(Bitmap::standardized(image), quality);
    }
    return std::nullopt;
}

} // namespace tarnwick::ImageEncoder

/*
 * Decodes HEIF and AVIF pictures and their thumbnails with libheif, and encodes HEIC with libheif
 * and AVIF with libavif. Both decoding paths go through openHeif(), which checks the declared
 * sizes before any pixels are decoded, and then decodeHeifHandle(), which wraps libheif's pixels
 * in a QImage. Both encoders drop the alpha channel of an opaque picture, record its colour space
 * and return the finished file as bytes. The application reaches these functions through the table
 * that brackwen_heif_plugin() returns; failures come back as an empty optional.
 */
#include "Tarnwick/Core/Images/HeifPlugin.h"

#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/Core/Images/DecodedPicture.h"
#include "Tarnwick/Core/Images/HeifLayout.h"
#include "Tarnwick/Core/Images/HeifPtr.h"

#include <QColorSpace>

#include <avif/avif.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>

// The module brackwen-heif: libheif and libavif behind HeifPlugin.

namespace tarnwick {

namespace {

using namespace ImageDecoder;

bool isSRgb(const QImage& image)
{
    return image.colorSpace() == QColorSpace(QColorSpace::SRgb);
}

// Expects four bytes per pixel with alpha last, and stops at the first pixel that is not fully
// opaque.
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

// --- decoding HEIF and AVIF (libheif) -----------------------------------------------------------

// More tiles than this make no picture worth waiting for (a 48-megapixel photo has 192).
constexpr int maxGridTiles = 4096;
// libheif's own limit on either side of every picture it reads or decodes, grids and their
// tiles included. Tiles may be larger than the picture they make up (a 1 x 1 HEIC has a
// 64 x 64 tile), so the limit cannot follow the picture's size; grids are checked against
// that before decoding (composedFit).
constexpr int maxHeifSide = 32768;

// An embedded ICC profile comes first; if it cannot be fetched, the nclx colour numbers are tried.
// Of those only the Display P3 primaries are told apart, and whatever is left counts as sRGB.
QColorSpace heifColourSpace(const heif_image_handle* handle)
{
    const heif_color_profile_type type = heif_image_handle_get_color_profile_type(handle);
    if (type == heif_color_profile_type_prof || type == heif_color_profile_type_rICC) {
        QByteArray profile(qsizetype(heif_image_handle_get_raw_color_profile_size(handle)), Qt::Uninitialized);
        if (heif_image_handle_get_raw_color_profile(handle, profile.data()).code == heif_error_Ok)
            return colourSpaceFromIcc(profile);
    }
    heif_color_profile_nclx* rawNclx = nullptr;
    const heif_error error = heif_image_handle_get_nclx_color_profile(handle, &rawNclx);
    const HeifPtr<heif_color_profile_nclx> nclx(rawNclx); // handed out even along with an error
    if (error.code == heif_error_Ok && nclx && nclx->color_primaries == heif_color_primaries_SMPTE_EG_432_1)
        return QColorSpace(QColorSpace::DisplayP3);
    return QColorSpace(QColorSpace::SRgb);
}

// A file whose primary picture is within the cap, and whose grids and overlays (which libheif
// sizes by their own data, not by the picture's, and allocates before it looks for the
// tiles) are no larger than that picture and of a sane number of tiles.
struct HeifSource {
    // Members are destroyed in reverse order, so the handle is released before its context.
    HeifPtr<heif_context> ctx;
    HeifPtr<heif_image_handle> primary;
};

bool composedFit(QByteArrayView data, QSize declared)
{
    // Unreadable item boxes refuse the file, while a file without grids or overlays passes, as
    // all_of holds for an empty list. A 4000 x 3000 picture with a grid that claims 30000 x 30000
    // is refused here.
    const auto composed = HeifLayout::composedPictures(data);
    return composed && std::all_of(composed->cbegin(), composed->cend(), [declared](const HeifLayout::Composed& c) {
               return c.size.width() <= declared.width() && c.size.height() <= declared.height()
                      && c.tiles <= maxGridTiles;
           });
}

// The context keeps pointing into the given bytes instead of copying them, so they must outlive
// the returned HeifSource.
std::optional<HeifSource> openHeif(QByteArrayView data)
{
    HeifSource heif{HeifPtr<heif_context>(heif_context_alloc()), nullptr};
    // Set before reading, because the limit also applies to what libheif checks while it parses
    // the file.
    if (heif.ctx)
        heif_context_set_maximum_image_size_limit(heif.ctx.get(), maxHeifSide);
    if (!heif.ctx
        || heif_context_read_from_memory_without_copy(heif.ctx.get(), data.data(), size_t(data.size()), nullptr).code
               != heif_error_Ok)
        return std::nullopt;
    heif_image_handle* primary = nullptr;
    if (heif_context_get_primary_image_handle(heif.ctx.get(), &primary).code != heif_error_Ok)
        return std::nullopt;
    heif.primary.reset(primary);
    // The stored size, before the picture is cropped or turned.
    const QSize declared(heif_image_handle_get_ispe_width(primary), heif_image_handle_get_ispe_height(primary));
    // Both the stored size and the size after cropping and turning must be within the cap. The
    // item boxes are examined last, still ahead of any decoding.
    if (!withinPixelCap(declared.width(), declared.height())
        || !withinPixelCap(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary))
        || !composedFit(data, declared) || !HeifLayout::codedPicturesHaveData(data))
        return std::nullopt;
    return heif;
}

// Has the signature QImage wants for its cleanup function, which runs when the last copy sharing
// the pixels goes.
void releaseHeifImage(void* image)
{
    heif_image_release(static_cast<heif_image*>(image));
}

// The decoded picture as a standard bitmap over libheif's own pixels, without a copy.
std::optional<QImage> decodeHeifHandle(const heif_image_handle* handle)
{
    heif_image* raw = nullptr;
    if (heif_decode_image(handle, &raw, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code
        != heif_error_Ok)
        return std::nullopt;
    HeifPtr<heif_image> decoded(raw);
    const int width = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    uint8_t* plane = heif_image_get_plane(decoded.get(), heif_channel_interleaved, &stride);
    // QImage needs 32-bit rows to start on four-byte boundaries, and a stride shorter than a row
    // would make rows overlap.
    if (!plane || !withinPixelCap(width, height) || stride < width * 4 || stride % 4 != 0)
        return std::nullopt;
    const bool premultiplied = heif_image_is_premultiplied_alpha(decoded.get());
    // Until the image is known to be good, decoded still owns the pixels, so the early return
    // below releases them.
    QImage image(plane, width, height, stride, Bitmap::standardFormat, releaseHeifImage, decoded.get());
    if (image.isNull())
        return std::nullopt;
    decoded.release(); // the image releases it now
    // Callers get premultiplied pixels either way; doing it again to pixels that already are would
    // darken translucent areas.
    if (!premultiplied)
        premultiply(image);
    image.setColorSpace(heifColourSpace(handle));
    return image;
}

std::optional<QImage> decodeHeif(QByteArrayView data)
{
    const auto heif = openHeif(data);
    return heif ? decodeHeifHandle(heif->primary.get()) : std::nullopt;
}

// The file's own thumbnail when it is at least as large as asked and of the picture's shape.
HeifPtr<heif_image_handle> storedThumbnail(const heif_image_handle* primary, QSize size, int maxPixels)
{
    // At most four thumbnails are considered, and the first that fits is taken, not the smallest.
    heif_item_id ids[4] = {};
    const int count = heif_image_handle_get_list_of_thumbnail_IDs(primary, ids, 4);
    for (int i = 0; i < count; ++i) {
        heif_image_handle* raw = nullptr;
        if (heif_image_handle_get_thumbnail(primary, ids[i], &raw).code != heif_error_Ok)
            continue;
        HeifPtr<heif_image_handle> thumbnail(raw);
        const QSize stored(heif_image_handle_get_width(raw), heif_image_handle_get_height(raw));
        // The picture's size brought down to the thumbnail's longer side, to compare shapes with
        // one pixel allowed for rounding. For a 4000 x 3000 picture and 256 pixels asked, a 320 x
        // 240 thumbnail fits, a 320 x 212 one has the wrong shape and a 160 x 120 one is too
        // small.
        const QSize shape = fitted(size, std::max(stored.width(), stored.height()));
        if (std::max(stored.width(), stored.height()) >= maxPixels && std::abs(shape.width() - stored.width()) <= 1
            && std::abs(shape.height() - stored.height()) <= 1)
            return thumbnail;
    }
    return nullptr;
}

std::optional<QImage> heifThumbnail(QByteArrayView data, int maxPixels)
{
    const auto heif = openHeif(data);
    if (!heif)
        return std::nullopt;
    const heif_image_handle* primary = heif->primary.get();
    const QSize size(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary));
    const QSize target = fitted(size, maxPixels);
    // A picture that needs no shrinking is decoded itself, since a stored thumbnail could only
    // lose detail.
    const auto thumbnail = target == size ? nullptr : storedThumbnail(primary, size, maxPixels);
    const auto image = decodeHeifHandle(thumbnail ? thumbnail.get() : primary);
    if (!image)
        return std::nullopt;
    // The picture comes out at the size coded in its data, which its box may state otherwise.
    return scaledTo(*image, thumbnail ? target : fitted(image->size(), maxPixels));
}

// --- HEIC (libheif with x265) ----------------------------------------------------------

bool ok(const heif_error& error)
{
    return error.code == heif_error_Ok;
}

// Other colour spaces travel as a full ICC profile; sRGB needs only the few nclx numbers.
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
    // The matrix and the range describe how RGB becomes luma and chroma, not the colours
    // themselves, so BT.601 goes together with the BT.709 primaries of sRGB.
    nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
    nclx->full_range_flag = 1;
    return ok(heif_image_set_nclx_color_profile(image, nclx.get()));
}

// Write callback for libheif: target is the pointer passed to heif_context_write(), here
// encodeHeic()'s output array. Appending keeps the result whole if the data comes in several
// pieces.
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
    // Quality 0.85 becomes 85; values outside 0 ... 1 are held to the ends of libheif's scale.
    heif_encoder_set_lossy_quality(encoder.get(), std::clamp(int(std::lround(quality * 100)), 0, 100));
    heif_encoder_set_parameter_string(encoder.get(), "preset", "medium"); // libheif would pick "slow": seconds more for 4K

    const bool opaque = isOpaque(standard);
    // RGBA8888 holds straight alpha, so the conversion also undoes the premultiplication of a
    // standard bitmap.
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
    // Row by row, because the two sides may pad rows differently: five RGB pixels take 15 bytes,
    // but QImage rows are 16 bytes apart.
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(plane + qsizetype(y) * stride, pixels.constScanLine(y), rowBytes);
    // Has to precede the encoding, which takes the colour description from the image.
    if (!tagHeifColour(image.get(), standard))
        return std::nullopt;

    heif_image_handle* rawHandle = nullptr;
    if (!ok(heif_context_encode_image(ctx.get(), image.get(), encoder.get(), nullptr, &rawHandle)))
        return std::nullopt;
    // The encoded picture stays in the context, from which it is written below; the handle is held
    // only to be released.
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

// Owns the buffer libavif allocates for its output, so that it is freed on failed writes too.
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
    // Range and matrix are set ahead of avifImageRGBToYUV(), which reads them from the image to do
    // its conversion.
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
    // Fills in the size and other fields from the image, so the format, depth and pixel pointer
    // must be set after it.
    avifRGBImageSetDefaults(&rgb, image.get());
    rgb.format = opaque ? AVIF_RGB_FORMAT_RGB : AVIF_RGB_FORMAT_RGBA;
    rgb.depth = 8;
    // The field is not const, but the conversion to YUV only reads these pixels. They belong to
    // the QImage, which must live until it is done.
    rgb.pixels = const_cast<uint8_t*>(pixels.constBits());
    rgb.rowBytes = uint32_t(pixels.bytesPerLine());
    if (avifImageRGBToYUV(image.get(), &rgb) != AVIF_RESULT_OK)
        return std::nullopt;

    std::unique_ptr<avifEncoder, AvifFree> encoder(avifEncoderCreate());
    if (!encoder)
        return std::nullopt;
    // hardware_concurrency() may return 0 when the number is unknown; one thread is used then.
    encoder->maxThreads = int(std::max(1u, std::thread::hardware_concurrency()));
    encoder->speed = kAvifSpeed;
    // Quantizers run the other way from quality, 0 being the best and 63 the worst: quality 1
    // gives 0, and 0.8 gives 0.2 x 63 = 12.6, rounded to 13.
    const int quantizer = std::clamp(int(std::lround((1 - quality) * AVIF_QUANTIZER_WORST_QUALITY)),
                                     AVIF_QUANTIZER_BEST_QUALITY, AVIF_QUANTIZER_WORST_QUALITY);
    // Equal lower and upper bounds pin the quantizer, leaving the encoder no range to vary it in.
    // Alpha gets the same value as colour.
    encoder->minQuantizer = encoder->maxQuantizer = quantizer;
    encoder->minQuantizerAlpha = encoder->maxQuantizerAlpha = quantizer;
    AvifOutput out;
    if (avifEncoderWrite(encoder.get(), image.get(), &out.data) != AVIF_RESULT_OK || out.data.size == 0)
        return std::nullopt;
    // Copies the bytes, as the buffer goes with out on return.
    return QByteArray(reinterpret_cast<const char*>(out.data.data), qsizetype(out.data.size));
}

} // namespace

} // namespace tarnwick

// C linkage and default visibility keep the exported name equal to the string in HeifPlugin::name,
// by which the symbol can be looked up.
extern "C" __attribute__((visibility("default"))) const void* brackwen_heif_plugin()
{
    // The values follow the order of HeifPlugin's fields, and the two encoders share one
    // signature, so swapping them would still compile. Being static, the table stays valid after
    // the call, for as long as the module is loaded.
    static const tarnwick::HeifPlugin plugin{
        tarnwick::HeifPlugin::name.version, tarnwick::decodeHeif, tarnwick::heifThumbnail, tarnwick::encodeHeic,
        tarnwick::encodeAvif,
    };
    return &plugin;
}

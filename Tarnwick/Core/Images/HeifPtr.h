/*
 * Gives libheif's objects unique ownership: HeifPtr picks the matching release function by pointer
 * type, and a further libheif type needs its own overload in HeifFree before HeifPtr can release
 * it.
 */
#pragma once

#include <libheif/heif.h>

#include <memory>

namespace tarnwick {

// Releases what libheif hands out.
struct HeifFree {
    void operator()(heif_context* p) const { heif_context_free(p); }
    void operator()(heif_encoder* p) const { heif_encoder_release(p); }
    void operator()(heif_image* p) const { heif_image_release(p); }
    void operator()(heif_image_handle* p) const { heif_image_handle_release(p); }
    void operator()(heif_color_profile_nclx* p) const { heif_nclx_color_profile_free(p); }
};

template <typename T>
using HeifPtr = std::unique_ptr<T, HeifFree>;

} // namespace tarnwick

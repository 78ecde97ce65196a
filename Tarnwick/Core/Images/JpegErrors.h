#pragma once

#include <csetjmp>
#include <cstdio> // jpeglib.h needs FILE

#include <jpeglib.h>

namespace tarnwick {

// libjpeg's error manager with the jump target of the function that runs the codec: libjpeg
// reports errors by calling error_exit, which must not return.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// An error_exit that jumps back to JpegErrors::jump. The function that set the jump holds
// only plain C state, so the jump skips no destructor.
[[noreturn]] inline void jpegFail(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1);
}

} // namespace tarnwick

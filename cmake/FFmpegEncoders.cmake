# Recordings need libavcodec built with these encoders; a build without them would only
# fail when the first recording starts, so configuring stops here instead.
include(CheckCXXSourceRuns)
include(CMakePushCheckState)

function(brackwen_require_encoders)
  foreach(encoder ${ARGN})
    string(MAKE_C_IDENTIFIER "BRACKWEN_HAS_ENCODER_${encoder}" result)
    cmake_push_check_state(RESET)
    set(CMAKE_REQUIRED_INCLUDES ${FFmpeg_INCLUDE_DIRS})
    set(CMAKE_REQUIRED_LIBRARIES ${FFmpeg_LINK_LIBRARIES})
    set(CMAKE_REQUIRED_QUIET ON)
    check_cxx_source_runs("
      extern \"C\" {
      #include <libavcodec/avcodec.h>
      }
      int main() { return avcodec_find_encoder_by_name(\"${encoder}\") ? 0 : 1; }" ${result})
    cmake_pop_check_state()
    if(NOT ${result})
      message(FATAL_ERROR "libavcodec has no ${encoder} encoder; install FFmpeg's libavcodec with it (scripts/install-deps)")
    endif()
  endforeach()
endfunction()

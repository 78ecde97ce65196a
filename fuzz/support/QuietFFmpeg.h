#pragma once

extern "C" {
#include <libavutil/log.h>
}

namespace brackwen::fuzz {

// Every broken movie makes FFmpeg's readers talk; the answers are what a target checks.
inline void quietFFmpeg()
{
    static const bool once = [] {
        av_log_set_level(AV_LOG_QUIET);
        return true;
    }();
    (void)once;
}

} // namespace brackwen::fuzz

#include "Tarnwick/Platform/Media/MovieTags.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace tarnwick::MovieTags {

void forPlayers(AVFormatContext& movie)
{
    for (unsigned i = 0; i < movie.nb_streams; ++i) {
        AVCodecParameters* track = movie.streams[i]->codecpar;
        if (track->codec_id == AV_CODEC_ID_HEVC)
            track->codec_tag = MKTAG('h', 'v', 'c', '1');
    }
}

} // namespace tarnwick::MovieTags

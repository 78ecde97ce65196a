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

void describeLike(const AVStream& source, AVStream& copy)
{
    // The track's name travels as the handler name (MP4 and QuickTime keep that one) and
    // as its title for containers that know one.
    for (const char* key : {"handler_name", "title"}) {
        if (const AVDictionaryEntry* entry = av_dict_get(source.metadata, key, nullptr, 0))
            av_dict_set(&copy.metadata, key, entry->value, 0);
    }
    copy.disposition = source.disposition & AV_DISPOSITION_DEFAULT;
}

} // namespace tarnwick::MovieTags

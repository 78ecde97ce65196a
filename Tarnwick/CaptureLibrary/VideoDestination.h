#pragma once

#include <QHashFunctions>
#include <QUrl>

#include <variant>

namespace tarnwick {

// Where an edited recording goes: a file the user chose (the history does not change), or in
// place of the recording in the history and of the user's saved copy of it.
struct VideoDestination {
    struct NewFile {
        QUrl url;
        friend bool operator==(const NewFile&, const NewFile&) = default;
    };
    struct Replace {
        friend bool operator==(const Replace&, const Replace&) = default;
    };

    std::variant<Replace, NewFile> value;

    static VideoDestination newFile(QUrl url) { return {NewFile{std::move(url)}}; }
    static VideoDestination replace() { return {Replace{}}; }
    const NewFile* asNewFile() const { return std::get_if<NewFile>(&value); }

    friend bool operator==(const VideoDestination&, const VideoDestination&) = default;
};

// 0 for replace; 1 and the URL for a new file.
inline size_t qHash(const VideoDestination& destination, size_t seed = 0)
{
    if (const auto* file = destination.asNewFile())
        return qHashMulti(seed, 1, file->url);
    return qHashMulti(seed, 0);
}

} // namespace tarnwick

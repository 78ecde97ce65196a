#pragma once

#include "Tarnwick/Core/Captures/CaptureItem.h"
#include "Tarnwick/Platform/Storage/FileLayer.h"

#include <QString>

#include <optional>

// The user's saved copy of a capture, as its record names it. The path is read from
// "meta.json" and so untrusted: before a command hands it out, skips a save because of it or
// moves it to the Trash, it must be a saved copy of this capture to all appearances.
namespace tarnwick::SavedFile {

// Whether the name ends in an extension a copy of this capture is saved with: a picture
// format's (png, jpg, jpeg, heic, avif) or a movie's (mov, mp4, m4v), in any case.
bool fitsCapture(const CaptureItem& item, const QString& path);

// Whether the file begins as a copy of this capture is written, whatever its name: PNG, JPEG
// or an ISO media file (HEIC, AVIF) for a picture; an ISO media or QuickTime movie for a
// recording. Never through a symbolic link.
bool holdsCapture(const CaptureItem& item, const QString& path, const FileLayer& files);

// The record's saved file when it is an absolute, clean path to a regular file (not a
// symbolic link, not a folder) that fits the capture by its name or holds it by its first
// bytes (a save under any other extension); nothing otherwise. Looks at the disk.
std::optional<QString> verified(const CaptureItem& item, const FileLayer& files);

} // namespace tarnwick::SavedFile

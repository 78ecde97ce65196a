#pragma once

#include <QByteArray>
#include <QString>

// A picture file's bytes, read into memory for decoding. Never mapped: a file that another
// program cuts short while it is decoded would take the process down (SIGBUS). Only a regular
// file is read (a FIFO would block the open, a device be read for ever), and never through a
// link as its last component: a capture.png in the history that links elsewhere would hand
// out the file it points to. A caller that means a link's target names the target.
namespace tarnwick::PictureFile {

// Empty when the file cannot be opened or read, is no regular file, is a link or holds more
// than maxBytes. A file that shrinks while it is read gives what was left of it.
QByteArray read(const QString& path, qint64 maxBytes);

} // namespace tarnwick::PictureFile

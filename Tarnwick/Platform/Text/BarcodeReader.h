#pragma once

#include "Tarnwick/Core/CancellationToken.h"
#include "Tarnwick/Platform/Text/TextRecognizing.h"

#include <QFuture>
#include <QImage>
#include <QStringList>

// QR and bar codes through zxing-cpp: every format it knows, the image also read turned.
namespace tarnwick::BarcodeReader {

// The payloads of the codes in the image, in the order the reader finds them; codes whose
// payload is not text are left out. No codes: an empty list.
ReaderAnswer<QStringList> read(const QImage& image);

// read() on a thread of the global pool. The reader cannot be interrupted: a stopped token
// only keeps a reading that has not begun from beginning (it then answers no codes).
QFuture<ReaderAnswer<QStringList>> readInBackground(const QImage& image, const CancellationToken& stop);

} // namespace tarnwick::BarcodeReader

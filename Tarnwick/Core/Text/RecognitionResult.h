#pragma once

#include "Tarnwick/Core/Text/RecognizedLine.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace tarnwick {

// What text recognition found in one image.
struct RecognitionResult {
    QList<RecognizedLine> lines;        // in the recogniser's order
    QStringList barcodes;               // payloads, in the recogniser's order
    std::optional<QString> transcript;  // the whole-image transcript, when one was made

    // The single text copied to the clipboard: barcode payloads win, then the transcript,
    // then the lines in reading order.
    QString clipboardText(bool keepLineBreaks) const;

    friend bool operator==(const RecognitionResult&, const RecognitionResult&) = default;
};

size_t qHash(const RecognitionResult& result, size_t seed = 0);

} // namespace tarnwick

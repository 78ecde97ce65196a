/*
 * Reduces one recognition result to a single clipboard text, taking the first source that is
 * present, and hashes results consistently with their equality.
 */
#include "Tarnwick/Core/Text/RecognitionResult.h"

#include "Tarnwick/Core/Text/TextAssembly.h"

#include <QHash>

namespace tarnwick {

QString RecognitionResult::clipboardText(bool keepLineBreaks) const
{
    if (!barcodes.isEmpty())
        return barcodes.join(u'\n');
    if (transcript)
        return transcript->trimmed();
    return TextAssembly::join(lines, keepLineBreaks);
}

size_t qHash(const RecognitionResult& result, size_t seed)
{
    seed = qHashRange(result.lines.cbegin(), result.lines.cend(), seed);
    seed = qHashRange(result.barcodes.cbegin(), result.barcodes.cend(), seed);
    // Presence is hashed by itself because equality tells an absent transcript from an empty one.
    seed = ::qHash(result.transcript.has_value(), seed);
    return result.transcript ? qHash(*result.transcript, seed) : seed;
}

} // namespace tarnwick

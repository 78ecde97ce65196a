#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

// Raw deflate streams made separately (in parallel) joined into one: every part but the last
// must end with a non-final block on a byte boundary, as zlib's sync flush leaves a stream.
namespace tarnwick::DeflateStream {

// Where a complete raw deflate stream's last block begins and where the stream ends, in
// bits from its start; nothing when the data is not such a stream.
struct Tail {
    qint64 lastBlockBit = 0;
    qint64 endBit = 0;

    friend bool operator==(const Tail&, const Tail&) = default;
};

std::optional<Tail> findTail(QByteArrayView stream);

// Turns a complete stream into one that another stream may follow: its last block stops being
// the final one, and an empty stored block brings it to a byte boundary. False (and the
// stream unchanged) when the data is not a complete stream.
bool makeContinuable(QByteArray& stream);

} // namespace tarnwick::DeflateStream

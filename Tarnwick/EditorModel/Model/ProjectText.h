#pragma once

#include "Tarnwick/EditorModel/Model/ModelResult.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <optional>

namespace tarnwick {

// The top level of a project file, read and written without building one JSON value of the
// whole: the picture inside it is hundreds of megabytes of Base64 text for a tall scrolling
// capture, which Qt's JSON classes would hold twice over (as UTF-16) and parse slowly.
// Each member's value is handed on as its raw text.
struct ProjectText {
    ProjectText() = delete;

    struct Member {
        QString key;
        // The value's JSON text, exactly as it stands in the data.
        QByteArrayView value;
    };

    // The members of the one object the data hold, in their order (white space around it
    // allowed). Fails when the data are no object, or its structure is broken; the values are
    // only delimited here, not checked.
    static ModelResult<QList<Member>> members(QByteArrayView data);
    // The bytes (UTF-8) of a JSON string value; nothing when it is no well-formed string.
    static std::optional<QByteArray> string(QByteArrayView value);
    // A value's text read by Qt's parser.
    static std::optional<QJsonValue> value(QByteArrayView text);
    // Base64 text with every "/" escaped, as a JSON string value (quotes included), appended.
    static void appendBase64String(QByteArray& out, QByteArrayView bytes);

    // Standard Base64 (RFC 4648), padded; Qt's own codec is several times slower.
    static QByteArray toBase64(QByteArrayView bytes);
    // Nothing for any character outside the alphabet (white space included), a length that
    // is no multiple of 4, or padding other than one or two final "=".
    static std::optional<QByteArray> fromBase64(QByteArrayView text);
};

} // namespace tarnwick

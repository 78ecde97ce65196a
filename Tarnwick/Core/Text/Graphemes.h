#pragma once

#include <QString>
#include <QStringList>

namespace tarnwick {

// The user-perceived characters (extended grapheme clusters) of a text, in order. Names and
// recognised text are cut and compared by these, so that an accent, an emoji sequence or a
// surrogate pair is never split.
QStringList graphemes(const QString& text);

// The text with every unpaired UTF-16 surrogate replaced by U+FFFD, as QFile::encodeName writes
// it (QString::toUtf8 writes "?" instead): measure a name in bytes only after this.
QString withLoneSurrogatesReplaced(QString text);

// The first Unicode scalar of a non-empty text (a lone surrogate counts as itself).
char32_t firstScalar(QStringView text);

// Whether the text is exactly one Unicode scalar.
bool isSingleScalar(QStringView text);

} // namespace tarnwick

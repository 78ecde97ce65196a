#pragma once

#include "Tarnwick/EditorModel/Model/PixelEdit.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>
#include <QSize>
#include <QUuid>

#include <optional>

namespace tarnwick {

// Bakes a document's pixel edits, in order, into a copy of the picture, and keeps the last
// results: an unchanged picture costs nothing, and while only the newest edit changes (a drag)
// only that edit is drawn again, into a result bitmap that nobody else holds any more where
// only the pixels its edit had changed are first put back as the edits before left them.
// Edits are drawn in Qt's own premultiplied ARGB format, which its raster engine blends
// without converting every span; results come back in it.
// One per renderer, used from one thread at a time.
class PixelCompositor {
public:
    static constexpr QImage::Format drawingFormat = QImage::Format_ARGB32_Premultiplied;

    struct Result {
        // The picture it was made from, by identity; never keeps it alive.
        qint64 base = 0;
        QList<PixelEdit> edits;
        QImage image;
    };

    // The picture with every edit that is not hidden drawn in order; the picture itself when
    // none is left. When the edits cannot be drawn (no memory for a bitmap) the picture
    // comes back without them and an error line says so.
    QImage picture(const QImage& base, const QList<PixelEdit>& edits, const QSet<QUuid>& hidden);
    // A fresh bitmap (in drawingFormat) of the picture with the edits drawn; the picture for
    // no edits; nothing when no bitmap can be made.
    std::optional<QImage> apply(const QList<PixelEdit>& edits, const QImage& base);
    // Draws one edit onto a standard bitmap, clipped to it.
    void draw(const PixelEdit& edit, QImage& canvas);
    // Every pixel of a canvas of that size that drawing the edit may change (a moved piece's
    // hole too), in whole pixels and clipped to the canvas.
    static QRect damage(const PixelEdit& edit, QSize canvas);
    // The decoded picture of an image edit, decoded (and put in drawingFormat) once per edit
    // id; nothing when the PNG does not decode.
    std::optional<QImage> image(const PixelEdit& edit, const QByteArray& png);

    const std::optional<Result>& prefix() const { return m_prefix; }
    const std::optional<Result>& last() const { return m_last; }
    // The result before the last while the newest edit is being changed, kept to be drawn over.
    const std::optional<Result>& spare() const { return m_spare; }
    qsizetype decodedImages() const { return m_decoded.size(); }

private:
    // The head with the newest edit drawn over it, into a kept result when one can be reused.
    QImage withNewest(const QImage& base, const QList<PixelEdit>& visible, const QImage& headImage);

    std::optional<Result> m_prefix;
    std::optional<Result> m_last;
    std::optional<Result> m_spare;
    QHash<QUuid, QImage> m_decoded;
};

} // namespace tarnwick

#pragma once

#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Rendering/PixelCompositor.h"
#include "Tarnwick/EditorModel/Rendering/RedactionEffects.h"

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRect>
#include <QSet>
#include <QTransform>
#include <QUuid>

#include <optional>

class QPainter;

namespace tarnwick {

// Turns a document and its picture into pixels: the picture with its pixel edits, white where
// marks grew the canvas past the picture, redactions, spotlight dimming, the marks with their
// pointers, magnifier lenses and, on top of all, the counters. Keeps what makes redrawing
// cheap (redaction patches, pixel-edit results, lens images) and drops what the document no
// longer needs on every draw. Not thread-safe: one per editor window, or one per export,
// pin or preview.
class AnnotationRenderer {
public:
    // The picture pixels a magnifier enlarges, with the redactions over them.
    struct LensPatch {
        Rect source;
        QList<Annotation> redactions;
        // The picture it was cut from, by identity.
        qint64 base = 0;
        // The whole-pixel part of the source inside the picture; empty when none.
        QRect covered;
        std::optional<QImage> image;
    };

    AnnotationRenderer();
    // Options of the redaction effects (a fixed noise seed; the filters replaced).
    explicit AnnotationRenderer(RedactionEffects::Options effects);

    // Draws the document into a painter whose coordinates are the picture's pixels. Without
    // drawBase the picture is not drawn (it lies under the painter's device already). Hidden
    // ids leave out those marks and pixel edits. `picture`: the picture with its pixel edits,
    // when the caller has it.
    void draw(const AnnotationDocument& document, const QImage& base, QPainter& painter, bool drawBase,
              const QSet<QUuid>& hidden = {}, const std::optional<QImage>& picture = std::nullopt);
    // The same into an image, in bands of rows drawn side by side on all cores; toTarget maps
    // picture pixels to the image's (a zoom, a scroll, the canvas origin).
    void draw(const AnnotationDocument& document, const QImage& base, QImage& target, const QTransform& toTarget,
              bool drawBase, const QSet<QUuid>& hidden = {}, const std::optional<QImage>& picture = std::nullopt);
    // The same, but only within `area` of the image's pixels and without the picture: what a
    // full draw lays there over what the image holds, pixel for pixel.
    void drawWithin(const AnnotationDocument& document, const QImage& base, QImage& target,
                    const QTransform& toTarget, const QRect& area, const QSet<QUuid>& hidden = {},
                    const std::optional<QImage>& picture = std::nullopt);
    // The picture with the visible pixel edits.
    QImage picture(const AnnotationDocument& document, const QImage& base, const QSet<QUuid>& hidden = {});
    // Cached per magnifier id while its source, the redactions and the picture stay the same.
    const LensPatch& lensPatch(const Annotation& magnifier, const Rect& source, const QImage& base,
                               const QList<Annotation>& redactions);
    // The whole canvas (integral(canvasRect)), drawn in bands on all cores; nothing when no
    // bitmap can be made.
    std::optional<QImage> exportImage(const AnnotationDocument& document, const QImage& base);
    // Drops the caches of marks no longer in the document.
    void forgetMissing(const AnnotationDocument& document);

    // Everything a mark can paint, its shadow, glow and lens included, in picture pixels.
    static Rect reach(const Annotation& mark);
    // The marks a draw lays over that one: those after it, and the counters, drawn over all.
    static QSet<QUuid> drawnOver(const AnnotationDocument& document, const QUuid& mark);
    // The marks on a transparent canvas of that size.
    static std::optional<QImage> preview(const QList<Annotation>& marks, Size size);
    // The picture with the edits of its edit data, for a pin. The picture itself without edit
    // data, with data that cannot be read, for another picture's size, or without any edit.
    // Nothing when the edits cannot be drawn: the picture as it was could show what a
    // redaction hides.
    static std::optional<QImage> edited(const QImage& image, const std::optional<QByteArray>& projectData, double scale,
                                        RedactionEffects::Options effects = {});

    RedactionEffects& effects() { return m_effects; }
    PixelCompositor& pixels() { return m_pixels; }
    qsizetype lensPatches() const { return m_lensPatches.size(); }
    qsizetype sprites() const { return m_sprites.size(); }

private:
    // A mark drawn once, shadow and all, in device pixels, and laid down as an image on every
    // draw while the mark and the device transform stay the same.
    struct Sprite {
        Annotation mark;
        QTransform toDevice;
        // What else it shows: a magnifier's lens picture (by identity), else 0.
        qint64 content = 0;
        // The device area the mark can reach, and the part of it that was painted.
        QRect reach;
        QRect rect;
        QImage image;
    };
public:
    struct Scene;

private:
    Scene prepare(const AnnotationDocument& document, const QImage& pic, const QSet<QUuid>& hidden,
                  const QTransform& toDevice, const QRect& device);
    void makeSprites(Scene& scene, const QTransform& toDevice, const QRect& device);
    // With clear, each band first clears its rows.
    void drawBands(const AnnotationDocument& document, const QImage& base, QImage& target, const QTransform& toTarget,
                   bool drawBase, const QSet<QUuid>& hidden, const std::optional<QImage>& picture, bool clear);
    static void paint(const Scene& scene, QPainter& painter, bool drawBase, const QTransform& deviceToPainter);

    RedactionEffects m_effects;
    PixelCompositor m_pixels;
    QHash<QUuid, LensPatch> m_lensPatches;
    QHash<QUuid, Sprite> m_sprites;
};

} // namespace tarnwick

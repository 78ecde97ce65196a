/*
 * Turns a symbol name into a picture in one colour. A name is looked up in a constant table, which
 * gives a theme icon name and an SVG glyph; image() tries the theme first and renders the glyph
 * when that yields nothing. Both ways end in tinted(), which keeps the shape of the source and
 * replaces its colours. icon() wraps the same path in an engine that makes pictures when they are
 * asked for and shares them through QPixmapCache.
 */
#include "Tarnwick/SharedUI/SymbolIcon.h"

#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <string_view>

namespace tarnwick::SymbolIcon {

namespace {

// A glyph is SVG on a 24-unit grid, stroked in white by default (width set by the weight,
// round ends). Parts in black are cut out of the white ones, so a filled symbol keeps its
// inner sign as a hole.
struct Entry {
    // The name callers use, matched exactly by find().
    std::string_view symbol;
    // Empty where no theme icon is to be tried; themeImage() then gives up at once and the glyph
    // is drawn.
    std::string_view themeName;
    // SVG elements without the outer svg tag; svg() wraps them in a group whose stroke and fill
    // they inherit unless they set their own.
    std::string_view glyph;
};

// The solid ground of the filled round symbols. It goes first in a glyph, because the black sign
// cuts only what is already painted. With no stroke, its radius stays 10 at every weight.
#define DISC R"(<circle cx="12" cy="12" r="10" fill="#fff" stroke="none"/>)"
#define CORNERS R"(<path d="M3 8V5a2 2 0 0 1 2-2h3M16 3h3a2 2 0 0 1 2 2v3M21 16v3a2 2 0 0 1-2 2h-3M8 21H5a2 2 0 0 1-2-2v-3"/>)"
// The holder, stem and foot shared by the microphone symbols; each entry adds its own capsule,
// outlined or filled.
#define MIC_BODY R"(<path d="M5.5 11a6.5 6.5 0 0 0 13 0M12 17.5V21M8.5 21h7"/>)"
#define SPEAKER R"(<path d="M3.5 9.5H7l5-4.5v14l-5-4.5H3.5Z"/>)"
// The two literals join into a single path element, so neither is valid SVG alone.
#define HAND                                                                                                          \
    R"(<path d="M7.5 12.5V6.5a1.5 1.5 0 0 1 3 0V11M10.5 11V4.5a1.5 1.5 0 0 1 3 0V11M13.5 11V5.5a1.5 1.5 0 0 1 3 0V12)" \
    R"(M16.5 12V8.5a1.5 1.5 0 0 1 3 0V14a7.5 7.5 0 0 1-13.5 4.5L3.8 15.2a1.5 1.5 0 0 1 2.4-1.8l1.3 1.6"/>)"
#define EYE R"(<path d="M2 12s3.5-6.5 10-6.5S22 12 22 12s-3.5 6.5-10 6.5S2 12 2 12Z"/><circle cx="12" cy="12" r="3"/>)"
// Goes last in a glyph. The black line, 5 units wide, first cuts a gap through what is painted so
// far, then the white line is drawn inside it. At a stroke of 1.75 this leaves (5 - 1.75) / 2,
// about 1.6 units, clear on each side.
#define SLASH R"(<path d="M4 4l16 16" stroke="#000" stroke-width="5"/><path d="M4 4l16 16"/>)"

// The order here is the order symbols() returns. Within a glyph, later elements paint over earlier
// ones, so a black part must follow the white part it cuts. A glyph whose text contains a closing
// parenthesis followed by a double quote, such as the rotated group of the waving hand, needs a
// raw string with its own delimiter, or the literal would end there.
constexpr Entry table[] = {
    {"checkmark", "object-select-symbolic", R"(<path d="M5 12.5l4.5 4.5L19 7.5"/>)"},
    {"checkmark.circle.fill", "emblem-ok-symbolic", DISC R"(<path d="M7 12.5l3.5 3.5L17 9" stroke="#000"/>)"},
    {"xmark", "window-close-symbolic", R"(<path d="M6 6l12 12M18 6L6 18"/>)"},
    {"exclamationmark.triangle", "dialog-warning-symbolic",
     R"(<path d="M12 3.5L21.5 20h-19Z"/><path d="M12 9.5v4.5"/><circle cx="12" cy="17" r="1.2" fill="#fff" stroke="none"/>)"},
    {"exclamationmark.triangle.fill", "dialog-warning-symbolic",
     R"(<path d="M12 3.5L21.5 20h-19Z" fill="#fff"/><path d="M12 9.5v4.5" stroke="#000"/>)"
     R"(<circle cx="12" cy="17" r="1.2" fill="#000" stroke="none"/>)"},
    {"exclamationmark.circle.fill", "emblem-important-symbolic",
     DISC R"(<path d="M12 6.5v7" stroke="#000"/><circle cx="12" cy="17" r="1.3" fill="#000" stroke="none"/>)"},
    {"info.circle.fill", "dialog-information-symbolic",
     DISC R"(<path d="M12 11v6" stroke="#000"/><circle cx="12" cy="7.5" r="1.3" fill="#000" stroke="none"/>)"},
    {"photo", "image-x-generic-symbolic",
     R"(<rect x="2.5" y="4.5" width="19" height="15" rx="2"/><circle cx="8" cy="9.5" r="1.8"/>)"
     R"(<path d="M3 17l5.5-5 4 3.5 3-2.5 5.5 4.5"/>)"},
    {"photo.on.rectangle.angled", "emblem-photos-symbolic",
     R"(<rect x="6" y="6.5" width="15.5" height="12.5" rx="1.5"/><path d="M3.5 16V5.5A1.5 1.5 0 0 1 5 4h12"/>)"
     R"(<path d="M6.5 17l4-3.5 3 2.5 2.5-2 5 3.5"/>)"},
    {"hourglass", "content-loading-symbolic",
     R"(<path d="M6 3h12M6 21h12M7.5 3v2.5L12 12l4.5-6.5V3M7.5 21v-2.5L12 12l4.5 6.5V21"/>)"},
    {"play.fill", "media-playback-start-symbolic", R"(<path d="M7 4.5v15l12.5-7.5Z" fill="#fff"/>)"},
    {"pause.fill", "media-playback-pause-symbolic",
     R"(<rect x="6" y="4" width="4" height="16" rx="1" fill="#fff" stroke="none"/>)"
     R"(<rect x="14" y="4" width="4" height="16" rx="1" fill="#fff" stroke="none"/>)"},
    {"pause.circle.fill", "media-playback-pause-symbolic",
     DISC R"(<rect x="8.5" y="7.5" width="2.5" height="9" fill="#000" stroke="none"/>)"
     R"(<rect x="13" y="7.5" width="2.5" height="9" fill="#000" stroke="none"/>)"},
    {"stop.circle.fill", "media-playback-stop-symbolic",
     DISC R"(<rect x="8" y="8" width="8" height="8" rx="1" fill="#000" stroke="none"/>)"},
    {"record.circle", "media-record-symbolic",
     R"(<circle cx="12" cy="12" r="9.5"/><circle cx="12" cy="12" r="5" fill="#fff" stroke="none"/>)"},
    {"record.circle.fill", "media-record-symbolic", DISC R"(<circle cx="12" cy="12" r="6" stroke="#000"/>)"},
    {"mic", "audio-input-microphone-symbolic", R"(<rect x="9" y="3" width="6" height="11" rx="3"/>)" MIC_BODY},
    {"mic.fill", "audio-input-microphone-symbolic",
     R"(<rect x="9" y="3" width="6" height="11" rx="3" fill="#fff"/>)" MIC_BODY},
    {"mic.slash", "microphone-disabled-symbolic", R"(<rect x="9" y="3" width="6" height="11" rx="3"/>)" MIC_BODY SLASH},
    {"mic.slash.fill", "microphone-disabled-symbolic",
     R"(<rect x="9" y="3" width="6" height="11" rx="3" fill="#fff"/>)" MIC_BODY SLASH},
    {"speaker.wave.2", "audio-volume-high-symbolic", SPEAKER R"(<path d="M15.5 9a4 4 0 0 1 0 6M18 6.5a7.5 7.5 0 0 1 0 11"/>)"},
    {"speaker.slash", "audio-volume-muted-symbolic", SPEAKER SLASH},
    {"video", "camera-video-symbolic",
     R"(<rect x="2.5" y="6" width="13" height="12" rx="2"/><path d="M15.5 10.5L21.5 7v10l-6-3.5"/>)"},
    {"film.fill", "video-x-generic-symbolic",
     R"(<rect x="3" y="3" width="18" height="18" rx="2" fill="#fff" stroke="none"/>)"
     R"(<path d="M7 3v18M17 3v18M3 7.5h4M3 12h4M3 16.5h4M17 7.5h4M17 12h4M17 16.5h4" stroke="#000" stroke-width="1.5"/>)"},
    {"arrow.uturn.backward", "edit-undo-symbolic", R"(<path d="M9 14L4 9l5-5M4 9h10.5a5.5 5.5 0 0 1 0 11H11"/>)"},
    {"arrow.uturn.forward", "edit-redo-symbolic", R"(<path d="M15 14l5-5-5-5M20 9H9.5a5.5 5.5 0 0 0 0 11H13"/>)"},
    {"arrow.counterclockwise", "object-rotate-left-symbolic",
     R"(<path d="M4.5 12a7.5 7.5 0 1 0 2.2-5.3L4.5 9M4.5 4v5h5"/>)"},
    {"arrow.triangle.2.circlepath", "emblem-synchronizing-symbolic",
     R"(<path d="M19.5 12a7.5 7.5 0 0 1-13 5.1M4.5 12a7.5 7.5 0 0 1 13-5.1M17.5 3v4h-4M6.5 21v-4h4"/>)"},
    {"arrow.down.to.line", "go-bottom-symbolic", R"(<path d="M12 3v13M6.5 10.5L12 16l5.5-5.5M5 20.5h14"/>)"},
    {"arrow.up.right", "", R"(<path d="M6 18L18 6M9 6h9v9"/>)"},
    {"arrow.up.and.down.text.horizontal", "",
     R"(<path d="M6 3v18M3 6l3-3 3 3M3 18l3 3 3-3M12 7h9M12 12h9M12 17h9"/>)"},
    {"chevron.down", "go-down-symbolic", R"(<path d="M6 9l6 6 6-6"/>)"},
    {"chevron.left", "go-previous-symbolic", R"(<path d="M15 6l-6 6 6 6"/>)"},
    {"chevron.right", "go-next-symbolic", R"(<path d="M9 6l6 6-6 6"/>)"},
    {"minus", "list-remove-symbolic", R"(<path d="M5 12h14"/>)"},
    {"plus", "list-add-symbolic", R"(<path d="M12 5v14M5 12h14"/>)"},
    {"trash", "user-trash-symbolic", R"(<path d="M4 6.5h16M9.5 6.5V4h5v2.5M6 6.5l1 14h10l1-14M10 10.5V17M14 10.5V17"/>)"},
    {"scissors", "edit-cut-symbolic",
     R"(<circle cx="6" cy="6.5" r="3"/><circle cx="6" cy="17.5" r="3"/><path d="M8.5 8.2L20 17M8.5 15.8L20 7"/>)"},
    {"doc.on.doc", "edit-copy-symbolic",
     R"(<rect x="8" y="7" width="12" height="15" rx="2"/><path d="M16 4.5V4a2 2 0 0 0-2-2H6a2 2 0 0 0-2 2v11a2 2 0 0 0 2 2h.5"/>)"},
    {"doc.badge.plus", "document-new-symbolic",
     R"(<path d="M13.5 21H6a2 2 0 0 1-2-2V5a2 2 0 0 1 2-2h7l5 5v4M13 3v5h5M18.5 15v6M15.5 18h6"/>)"},
    {"plus.square.on.square", "",
     R"(<rect x="8" y="8" width="13" height="13" rx="2"/><path d="M16 5v-.5A1.5 1.5 0 0 0 14.5 3h-10A1.5 1.5 0 0 0 3 4.5v10)"
     R"(A1.5 1.5 0 0 0 4.5 16H5M14.5 11.5v6M11.5 14.5h6"/>)"},
    {"pin", "view-pin-symbolic", R"(<path d="M9 3h6M10 3v6.5L6.5 13h11L14 9.5V3M12 13v8"/>)"},
    {"pencil", "document-edit-symbolic", R"(<path d="M15.5 4.5l4 4L8 20H4v-4ZM13 7l4 4"/>)"},
    {"pencil.tip.crop.circle", "document-edit-symbolic",
     R"(<circle cx="12" cy="12" r="9.5"/><path d="M14.5 7l2.5 2.5-6.5 6.5H8v-2.5Z"/>)"},
    {"scribble", "", R"(<path d="M3 15c2-6 5-9 6-7s-3 8-1 9 5-9 7-8-2 7 0 7 3-3 6-4"/>)"},
    {"highlighter", "", R"(<path d="M14.5 4.5l5 5-8 8h-5v-5ZM9.5 9.5l5 5M6.5 17.5L4 20h5"/>)"},
    {"eraser", "",
     R"(<path d="M8.5 20.5l-5-5a1.5 1.5 0 0 1 0-2.1L13 3.9a1.5 1.5 0 0 1 2.1 0l5 5a1.5 1.5 0 0 1 0 2.1l-9.5 9.5Z)"
     R"(M8.5 20.5h12M8 9l7 7"/>)"},
    {"eyedropper", "color-select-symbolic",
     R"(<path d="M19.5 4.5a2.1 2.1 0 0 0-3 0l-2 2 3 3 2-2a2.1 2.1 0 0 0 0-3ZM15 8l-9.5 9.5L4 20l2.5-1.5L16 9"/>)"},
    {"drop.halffull", "",
     R"(<path d="M12 3C9 7.5 6 10.5 6 14.5a6 6 0 0 0 12 0C18 10.5 15 7.5 12 3Z"/><path d="M6 14.5a6 6 0 0 0 12 0Z" fill="#fff"/>)"},
    {"ruler", "", R"(<rect x="2" y="8" width="20" height="8" rx="1.5"/><path d="M6 8v3M10 8v4M14 8v3M18 8v4"/>)"},
    {"crop", "", R"(<path d="M6 2.5V18h15.5M2.5 6H18v15.5"/>)"},
    {"cursorarrow", "", R"(<path d="M6 3v15.5l4.2-4 2.8 6.5 2.6-1.1-2.8-6.4h5.7Z"/>)"},
    {"cursorarrow.click.2", "",
     R"(<path d="M9 8v12l3.3-3.2 2.2 5 2-.9-2.2-5h4.7ZM9 2.5V5M4.5 4.5l1.8 1.8M2.5 9H5M13.5 4.5l-1.8 1.8"/>)"},
    {"line.diagonal", "", R"(<path d="M5 19L19 5"/>)"},
    {"rectangle", "", R"(<rect x="3" y="5.5" width="18" height="13" rx="2"/>)"},
    {"rectangle.fill", "", R"(<rect x="3" y="5.5" width="18" height="13" rx="2" fill="#fff"/>)"},
    {"rectangle.dashed", "", R"(<rect x="3" y="5.5" width="18" height="13" rx="2" stroke-dasharray="3 2.5"/>)"},
    {"rectangle.stack.fill", "",
     R"(<rect x="3" y="9" width="18" height="12" rx="2" fill="#fff" stroke="none"/><path d="M5 6h14M7 3h10"/>)"},
    {"circle", "", R"(<circle cx="12" cy="12" r="9"/>)"},
    {"circle.dashed", "", R"(<circle cx="12" cy="12" r="9" stroke-dasharray="2.5 2.2"/>)"},
    {"1.circle", "", R"(<circle cx="12" cy="12" r="9.5"/><path d="M10 8.5L12.5 7v10M10 17h5"/>)"},
    {"textformat", "insert-text-symbolic",
     R"(<path d="M2.5 18L7.5 5l5 13M4.5 13.5h6M20.5 11.5V18"/><circle cx="17.5" cy="15" r="3"/>)"},
    {"character.cursor.ibeam", "",
     R"(<path d="M2.5 18L7 6l4.5 12M4.2 14h5.6M15.5 4.5h5M15.5 19.5h5M18 4.5v15"/>)"},
    {"text.alignleft", "format-justify-left-symbolic", R"(<path d="M3 5h18M3 9.5h11M3 14h18M3 18.5h11"/>)"},
    {"text.aligncenter", "format-justify-center-symbolic", R"(<path d="M3 5h18M6.5 9.5h11M3 14h18M6.5 18.5h11"/>)"},
    {"text.alignright", "format-justify-right-symbolic", R"(<path d="M3 5h18M10 9.5h11M3 14h18M10 18.5h11"/>)"},
    {"eye.slash", "view-conceal-symbolic", EYE SLASH},
    {"flashlight.on.fill", "",
     R"(<path d="M8 2.5h8v4l-2 3.5v11.5h-4V10L8 6.5Z" fill="#fff"/><circle cx="12" cy="14" r="1" fill="#000" stroke="none"/>)"},
    {"plus.magnifyingglass", "zoom-in-symbolic",
     R"(<circle cx="10.5" cy="10.5" r="6.5"/><path d="M15.3 15.3l5.2 5.2M10.5 7.5v6M7.5 10.5h6"/>)"},
    {"hand.raised", "", HAND},
    {"hand.raised.fill", "", R"(<path d="M7.5 12.5l-.5 6 4 3h6l3-5v-4l-12-1Z" fill="#fff" stroke="none"/>)" HAND},
    {"hand.wave.fill", "", R"svg(<g transform="rotate(-20 12 12)">)svg" HAND R"(</g><path d="M3 7a5 5 0 0 1 3-3.5M21 17a5 5 0 0 1-3 3.5"/>)"},
    {"viewfinder", "", CORNERS},
    {"text.viewfinder", "", CORNERS R"(<path d="M7.5 8.5h9M7.5 12h9M7.5 15.5h5"/>)"},
    {"camera.viewfinder", "camera-photo-symbolic",
     CORNERS R"(<rect x="7" y="9" width="10" height="7.5" rx="1"/><circle cx="12" cy="12.75" r="2"/><path d="M10 9l1-1.5h2L14 9"/>)"},
    {"gearshape.fill", "preferences-system-symbolic",
     R"(<circle cx="12" cy="12" r="6.5" fill="#fff" stroke="none"/>)"
     R"(<path d="M12 2.5v4M12 17.5v4M2.5 12h4M17.5 12h4M5.3 5.3l2.8 2.8M15.9 15.9l2.8 2.8M5.3 18.7l2.8-2.8M15.9 8.1l2.8-2.8")"
     R"( stroke-width="3.5" stroke-linecap="butt"/><circle cx="12" cy="12" r="2.8" fill="#000" stroke="none"/>)"},
    {"menubar.rectangle", "focus-top-bar-symbolic",
     R"(<rect x="2.5" y="4" width="19" height="16" rx="2"/><path d="M2.5 8.5h19M5.5 6.3h4"/>)"},
    {"clock.arrow.circlepath", "document-open-recent-symbolic",
     R"(<path d="M3.5 12a8.5 8.5 0 1 0 2.5-6L3.5 8.5M3.5 4v4.5H8M12 7.5V12l3 2"/>)"},
    {"command", "preferences-desktop-keyboard-shortcuts-symbolic",
     R"(<path d="M9 9h6v6H9ZM9 9H6.5A2.5 2.5 0 1 1 9 6.5ZM15 9V6.5A2.5 2.5 0 1 1 17.5 9ZM15 15h2.5a2.5 2.5 0 1 1-2.5 2.5Z)"
     R"(M9 15v2.5A2.5 2.5 0 1 1 6.5 15Z"/>)"},
    {"lock.shield.fill", "security-high-symbolic",
     R"(<path d="M12 2.5l8 3v6c0 5-3.5 8.5-8 10-4.5-1.5-8-5-8-10v-6Z" fill="#fff"/>)"
     R"(<rect x="9" y="11" width="6" height="5" rx=".8" fill="#000" stroke="none"/>)"
     R"(<path d="M10.2 11V9.5a1.8 1.8 0 0 1 3.6 0V11" stroke="#000" stroke-width="1.5"/>)"},
};

#undef DISC
#undef CORNERS
#undef MIC_BODY
#undef SPEAKER
#undef HAND
#undef EYE
#undef SLASH

// A linear search by exact, case-sensitive name. The result points into the constant table, so it
// stays valid for the whole run and must not be deleted; null means the name is unknown.
const Entry* find(const QString& symbol)
{
    // Kept in a local variable because the string view in the lambda points into its bytes.
    const QByteArray name = symbol.toUtf8();
    const auto found = std::find_if(std::begin(table), std::end(table), [&](const Entry& entry) {
        return entry.symbol == std::string_view(name.constData(), size_t(name.size()));
    });
    return found == std::end(table) ? nullptr : found;
}

// Passes the length along, since a string view need not end in a zero byte.
QString text(std::string_view view)
{
    return QString::fromUtf8(view.data(), qsizetype(view.size()));
}

// Widths are in units of the 24-unit grid, so lines grow with the symbol: regular is 1.75 pixels
// in a 24-pixel image and 3.5 in a 48-pixel one. Parts of a glyph with a stroke-width of their own
// ignore the weight, as do theme icons.
double strokeWidth(Weight weight)
{
    switch (weight) {
    case Weight::regular:
        return 1.75;
    case Weight::medium:
        return 2.0;
    case Weight::semibold:
        return 2.25;
    case Weight::bold:
        return 2.6;
    }
    // Reached only by a value outside the enumeration, which is drawn as regular.
    return 1.75;
}

// Builds a complete SVG document around the glyph. The weight is set once on the outer group, so
// one table entry serves all weights.
QByteArray svg(const Entry& entry, Weight weight)
{
    // The viewBox fixes the grid the glyphs are written in; the final size comes from the
    // rectangle the renderer is given, not from this width and height.
    return QByteArrayLiteral(R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24" width="24" height="24">)")
        + QByteArrayLiteral(R"(<g fill="none" stroke="#fff" stroke-linecap="round" stroke-linejoin="round" stroke-width=")")
        + QByteArray::number(strokeWidth(weight)) + "\">"
        + QByteArray(entry.glyph.data(), qsizetype(entry.glyph.size())) + "</g></svg>";
}

// The side of the square in device pixels.
QSize pixels(int side, qreal devicePixelRatio)
{
    // Rounds to the nearest pixel: 15 points at a ratio of 1.25 make 18.75, hence 19. The lower
    // bound keeps a tiny size from giving an empty image, which could not be painted on.
    const int length = std::max(1, int(std::lround(side * devicePixelRatio)));
    return {length, length};
}

// The colour with the coverage of `mask` per pixel: for a glyph its brightness (white
// parts show, black parts cut), for a theme icon its alpha.
QImage tinted(const QImage& source, const QColor& color, bool byBrightness)
{
    // In premultiplied form the red of a white or black pixel is brightness times alpha. One
    // channel thus gives the coverage: 0 where nothing was painted or black cut it, 255 in solid
    // white, about 128 on a half-covered edge.
    QImage result = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QRgb tint = color.rgba();
    for (int y = 0; y < result.height(); ++y) {
        // The writable scanLine detaches the image, so the source stays unchanged even if the
        // conversion shared its data.
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            const int coverage = byBrightness ? qRed(line[x]) : qAlpha(line[x]);
            // The colour's own alpha scales the coverage: a tint alpha of 102 at coverage 128
            // gives 102 * 128 / 255 = 51.
            const int alpha = qAlpha(tint) * coverage / 255;
            // The image format expects premultiplied pixels; plain values would make the soft
            // edges too bright.
            line[x] = qPremultiply(qRgba(qRed(tint), qGreen(tint), qBlue(tint), alpha));
        }
    }
    return result;
}

// Renders the glyph in white and black on a transparent canvas, then tints it by brightness. Gives
// a null image if the renderer rejects the SVG.
QImage drawnImage(const Entry& entry, int side, const QColor& color, qreal devicePixelRatio, Weight weight)
{
    // The canvas keeps a ratio of 1 while it is painted, so that its size in pixels is also the
    // painter's coordinate range. The real ratio is set on the finished result.
    QImage canvas(pixels(side, devicePixelRatio), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined contents, and leftovers would count as coverage.
    canvas.fill(Qt::transparent);
    QSvgRenderer renderer(svg(entry, weight));
    if (!renderer.isValid())
        return {};
    QPainter painter(&canvas);
    // The 24-unit grid is stretched over the whole canvas; both are square, so the shape keeps its
    // proportions.
    renderer.render(&painter, QRectF(QPointF(), canvas.size()));
    // Painting must be finished before the canvas is read.
    painter.end();
    QImage result = tinted(canvas, color, true);
    result.setDevicePixelRatio(devicePixelRatio);
    return result;
}

// A null result tells image() to draw the glyph instead. There is no weight here, because a theme
// icon comes with its own line width.
QImage themeImage(const Entry& entry, int side, const QColor& color, qreal devicePixelRatio)
{
    // Asking first avoids loading anything for a name the theme lacks.
    if (entry.themeName.empty() || !QIcon::hasThemeIcon(text(entry.themeName)))
        return {};
    const QPixmap pixmap = QIcon::fromTheme(text(entry.themeName)).pixmap(QSize(side, side), devicePixelRatio);
    if (pixmap.isNull())
        return {};
    // Tinted by alpha, because a theme may draw its icon in any colour, black included; by
    // brightness a black icon would vanish.
    QImage result = tinted(pixmap.toImage(), color, false);
    // The pixmap's own ratio is kept, as QIcon may return a pixmap whose ratio or size differs
    // from the request.
    result.setDevicePixelRatio(pixmap.devicePixelRatio());
    return result;
}

// Paints the symbol at whatever size an icon is asked for; pixmaps are cached by size,
// scale and mode.
class SymbolEngine : public QIconEngine {
public:
    SymbolEngine(QString symbol, QColor color, Weight weight)
        : m_symbol(std::move(symbol)), m_color(std::move(color)), m_weight(weight)
    {
    }

    // QIcon calls this when a shared icon has to be detached. The copy has the same cache keys, so
    // it finds the pictures already made.
    QIconEngine* clone() const override { return new SymbolEngine(m_symbol, m_color, m_weight); }
    QString key() const override { return QStringLiteral("tarnwick.symbol"); }
    // Makes QIcon::name() report the symbol, not the theme's icon name.
    QString iconName() override { return m_symbol; }
    // Symbols are square, so a request for 40 by 24 is answered with 24 by 24.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        const int side = std::min(size.width(), size.height());
        return {side, side};
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The pixmap is made for the ratio of the device painted on, to stay sharp on scaled
        // screens; without a device the ratio is 1.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
        const QPixmap pixmap = scaledPixmap(rect.size(), mode, state, ratio);
        const QSize size = actualSize(rect.size(), mode, state);
        // Centres the square in the rectangle: for 40 by 24 the side is 24 and the offset 8 across
        // and 0 down. The target is a rectangle, not a point, so a picture of another size is
        // scaled to fit.
        painter->drawPixmap(QRect(rect.topLeft() + QPoint((rect.width() - size.width()) / 2,
                                                          (rect.height() - size.height()) / 2),
                                  size),
                            pixmap);
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        // No ratio is given here, so the picture has one pixel per point.
        return scaledPixmap(size, mode, state, 1.0);
    }

    // The one place where the engine makes pictures; paint() and pixmap() both come here. The
    // state is ignored, so on and off look alike. With a side of 16 and a scale of 2, a drawn
    // glyph has 32 pixels a side and a ratio of 2.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        const int side = std::min(size.width(), size.height());
        // An empty size has no picture, and is turned away before it can take up a cache entry.
        if (side <= 0)
            return {};
        // QPixmapCache is shared by the whole application, hence the prefix. The key names each
        // setting of this icon and request that alters the picture; a new one must be added here
        // too, or icons that differ in it would get each other's pictures.
        const QString cacheKey = QStringLiteral("tarnwick.symbol:%1:%2:%3:%4:%5:%6")
                                     .arg(m_symbol)
                                     .arg(side)
                                     .arg(scale)
                                     .arg(m_color.rgba())
                                     .arg(int(m_weight))
                                     .arg(int(mode));
        QPixmap cached;
        // The cache may drop entries at any time, so a miss is normal and just makes the picture
        // again.
        if (QPixmapCache::find(cacheKey, &cached))
            return cached;
        QColor color = m_color;
        // Dims in proportion to the colour's own alpha: 1.0 becomes 0.4 and 0.5 becomes 0.2. The
        // key holds the undimmed colour, so it is the mode in the key that keeps the disabled
        // picture apart from the normal one.
        if (mode == QIcon::Disabled)
            color.setAlphaF(color.alphaF() * 0.4f);
        QPixmap made = QPixmap::fromImage(image(m_symbol, side, color, scale, m_weight));
        QPixmapCache::insert(cacheKey, made);
        return made;
    }

private:
    QString m_symbol;
    QColor m_color;
    Weight m_weight;
};

} // namespace

bool exists(const QString& symbol)
{
    return find(symbol) != nullptr;
}

QStringList symbols()
{
    QStringList names;
    for (const Entry& entry : table)
        names.append(text(entry.symbol));
    return names;
}

// Answers from the table alone, without asking whether the current theme has the icon.
QString themeName(const QString& symbol)
{
    const Entry* entry = find(symbol);
    return entry ? text(entry->themeName) : QString();
}

// The theme's icon wins where it gives a picture, and the weight then has no effect. A known
// symbol still gets its glyph when the theme has the name but returns an empty pixmap.
QImage image(const QString& symbol, int side, const QColor& color, qreal devicePixelRatio, Weight weight)
{
    const Entry* entry = find(symbol);
    // A side of zero or less is treated like an unknown name; pixels() would otherwise raise it to
    // one pixel.
    if (!entry || side <= 0)
        return {};
    QImage themed = themeImage(*entry, side, color, devicePixelRatio);
    return themed.isNull() ? drawnImage(*entry, side, color, devicePixelRatio, weight) : themed;
}

// Skips the theme, so the shape and the weight are the same on every desktop.
QImage drawn(const QString& symbol, int side, const QColor& color, qreal devicePixelRatio, Weight weight)
{
    const Entry* entry = find(symbol);
    if (!entry || side <= 0)
        return {};
    return drawnImage(*entry, side, color, devicePixelRatio, weight);
}

QIcon icon(const QString& symbol, const QColor& color, Weight weight)
{
    // Checked here because an icon with an engine is not null, so callers could not tell an
    // unknown symbol by isNull().
    if (!exists(symbol))
        return {};
    // The icon owns its engine.
    return QIcon(new SymbolEngine(symbol, color, weight));
}

} // namespace tarnwick::SymbolIcon

// Picture mode: selecting, lifting, moving, erasing, copying and pasting the picture's pixels.
#include "Tarnwick/Editor/Session/EditorSession.h"

#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/Core/Images/ImageEncoder.h"
#include "Tarnwick/Editor/Session/EditorText.h"
#include "Tarnwick/EditorModel/Rendering/PixelRects.h"
#include "Tarnwick/EditorModel/Rendering/PixelSampling.h"
#include "Tarnwick/Platform/System/Pasteboarding.h"

#include <cmath>

namespace tarnwick {

namespace {

QString copyPictureName()
{
    return QStringLiteral("Copy picture");
}

QString pastePictureName()
{
    return QStringLiteral("Paste picture");
}

} // namespace

void EditorSession::announceNotice(const PictureNotice& notice) const
{
    if (announce)
        announce(notice);
}

// Selections are kept as given and clipped here, at the time of use, so an area partly outside the
// picture yields the part inside.
std::optional<Rect> EditorSession::normalized(const Rect& rect) const
{
    const QSize image(int(m_document.imageSize.width), int(m_document.imageSize.height));
    const QRect area = pixelRects::clipped(rect, image);
    if (area.isEmpty())
        return std::nullopt;
    return pixelRects::fromQt(area);
}

RGBA EditorSession::fillColorAround(const Rect& area)
{
    // A fill colour that is set wins; otherwise one is sampled at the edge of the area in the
    // picture as edited so far, and white stands in when sampling gives nothing.
    if (m_fillColor)
        return *m_fillColor;
    return PixelSampling::edgeColor(picture(), area).value_or(rgba::white);
}

void EditorSession::enterPicture()
{
    if (m_mode == EditorMode::picture)
        return;
    prologue();
    // Leaving the crop tool applies the crop, so it belongs to what Cancel returns to.
    if (m_tool == EditorTool::crop)
        setTool(EditorTool::select);
    setSelection({});
    // Taken after the prologue and the crop, so text just typed and a settled style are part of
    // it; cancelPicture() compares with it and restores from it.
    m_pictureEntry = m_document;
    setPictureTool(PictureTool::select);
    setPictureSelection(std::nullopt);
    setMode(EditorMode::picture);
    bumpRevision();
}

void EditorSession::finishPicture()
{
    if (m_mode != EditorMode::picture)
        return;
    prologue();
    setPictureSelection(std::nullopt);
    // The edits are in the document already; finishing just drops the way back.
    m_pictureEntry.reset();
    setMode(EditorMode::marks);
    bumpRevision();
}

void EditorSession::cancelPicture()
{
    if (m_mode != EditorMode::picture)
        return;
    prologue();
    if (m_pictureEntry
        && (m_pictureEntry->pixelEdits != m_document.pixelEdits || m_pictureEntry->crop != m_document.crop)) {
        // Starts from the current document and takes back only the pixel edits and the crop, so
        // other changes stay. It is a commit of its own, so Undo brings the cancelled edits back.
        AnnotationDocument copy = m_document;
        copy.pixelEdits = m_pictureEntry->pixelEdits;
        copy.crop = m_pictureEntry->crop;
        commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Cancel Picture Edits")));
    }
    finishPicture();
}

void EditorSession::selectPicture(const std::optional<Rect>& rect)
{
    setPictureSelection(rect ? std::optional(PictureSelection::area(*rect)) : std::nullopt);
    bumpRevision();
}

void EditorSession::selectPixelEdit(const QUuid& id)
{
    if (!m_document.pixelEdit(id))
        return;
    setPictureSelection(PictureSelection::edit(id));
    bumpRevision();
}

std::optional<Rect> EditorSession::pictureSelectionRect() const
{
    if (!m_pictureSelection)
        return std::nullopt;
    if (const auto* area = m_pictureSelection->asArea())
        return area->rect;
    // An edit is looked up afresh on each call, so the rectangle follows it when it moves. Neither
    // kind is clipped here; copyPicture() and cropToPictureSelection() do that with normalized().
    if (const auto edit = m_document.pixelEdit(m_pictureSelection->asEdit()->id))
        return edit->bounds();
    return std::nullopt;
}

std::optional<EditorSession::SelectedText> EditorSession::selectedPixelText() const
{
    if (!m_pictureSelection || !m_pictureSelection->asEdit())
        return std::nullopt;
    const QUuid id = m_pictureSelection->asEdit()->id;
    const auto edit = m_document.pixelEdit(id);
    if (!edit)
        return std::nullopt;
    if (const auto* text = std::get_if<PixelText>(&edit->kind))
        return SelectedText{id, *text};
    return std::nullopt;
}

void EditorSession::dropMissingPictureSelection()
{
    // An area names pixels and no edit, so it stays valid through undo and redo.
    if (!m_pictureSelection || !m_pictureSelection->asEdit())
        return;
    if (!m_document.pixelEdit(m_pictureSelection->asEdit()->id))
        setPictureSelection(std::nullopt);
}

// The new edit goes into `document` and is selected at once, so the caller must commit that
// document or the selection points at an edit the session lacks.
std::optional<QUuid> EditorSession::liftPictureSelection(bool copy, AnnotationDocument& document)
{
    if (!m_pictureSelection)
        return std::nullopt;
    if (const auto* area = m_pictureSelection->asArea()) {
        const auto source = normalized(area->rect);
        if (!source)
            return std::nullopt;
        // Moving leaves a hole, filled with this colour; copying leaves the original pixels in
        // place, so there is no fill.
        const std::optional<RGBA> cutFill = copy ? std::nullopt : std::optional(fillColorAround(*source));
        const PixelEdit piece{QUuid::createUuid(), PixelEdit::Piece{*source, source->origin(), cutFill}};
        document.pixelEdits.append(piece);
        setPictureSelection(PictureSelection::edit(piece.id));
        return piece.id;
    }
    const QUuid id = m_pictureSelection->asEdit()->id;
    if (!copy)
        return id;
    const auto edit = document.pixelEdit(id);
    // The id is returned although the edit is gone; callers look it up again and stop there.
    if (!edit)
        return id;
    // A piece cut at 10,10 and moved to 200,80 is copied from 200,80, at its unchanged size.
    PixelEdit duplicate{QUuid::createUuid(), edit->kind};
    // A copy of a moved piece copies the pixels where it shows now, leaving no hole.
    if (const auto* piece = std::get_if<PixelEdit::Piece>(&edit->kind))
        duplicate.kind = PixelEdit::Piece{Rect(piece->origin, piece->source.size()), piece->origin, std::nullopt};
    document.pixelEdits.append(duplicate);
    setPictureSelection(PictureSelection::edit(duplicate.id));
    return duplicate.id;
}

void EditorSession::replace(const PixelEdit& edit, AnnotationDocument& document)
{
    // Replaced in place, so the edit keeps its position in the list; an unknown id changes
    // nothing.
    for (PixelEdit& each : document.pixelEdits) {
        if (each.id == edit.id) {
            each = edit;
            return;
        }
    }
}

void EditorSession::nudgePicture(double dx, double dy)
{
    if (!m_pictureSelection)
        return;
    prologue();
    AnnotationDocument copy = m_document;
    // The first nudge of an area turns it into a piece and selects that, so later nudges move the
    // same piece and cut no second hole.
    const auto id = liftPictureSelection(false, copy);
    const auto edit = id ? copy.pixelEdit(*id) : std::nullopt;
    if (!edit)
        return;
    replace(edit->translated(dx, dy), copy);
    commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Move")));
}

void EditorSession::duplicatePicture()
{
    if (!m_pictureSelection)
        return;
    prologue();
    AnnotationDocument copy = m_document;
    const auto id = liftPictureSelection(true, copy);
    const auto edit = id ? copy.pixelEdit(*id) : std::nullopt;
    if (!edit)
        return;
    // Offset by 16 points, 32 pixels at scale 2, so the copy does not sit exactly over the
    // original.
    replace(edit->translated(16 * m_scale, 16 * m_scale), copy);
    commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Duplicate")));
}

void EditorSession::erasePicture(const QString& name)
{
    if (!m_pictureSelection)
        return;
    std::optional<Rect> area;
    if (const auto* selected = m_pictureSelection->asArea()) {
        // Checked before the prologue, so an area outside the picture neither ends typing nor
        // makes a step.
        area = normalized(selected->rect);
        if (!area)
            return;
    }
    prologue();
    AnnotationDocument copy = m_document;
    if (area) {
        copy.pixelEdits.append(PixelEdit{QUuid::createUuid(), PixelEdit::Fill{*area, fillColorAround(*area)}});
    } else {
        const QUuid id = m_pictureSelection->asEdit()->id;
        for (qsizetype i = 0; i < copy.pixelEdits.size(); ++i) {
            if (copy.pixelEdits[i].id != id)
                continue;
            // The filled hole keeps the piece's id and its place in the list. The Fill is built
            // whole before it replaces the piece it reads from.
            const auto* piece = std::get_if<PixelEdit::Piece>(&copy.pixelEdits[i].kind);
            // A moved piece leaves its filled hole behind.
            if (piece && piece->cutFill)
                copy.pixelEdits[i].kind = PixelEdit::Fill{piece->source, *piece->cutFill};
            else
                copy.pixelEdits.removeAt(i);
            // Stops at the match, as removing an entry shifts the indexes after it.
            break;
        }
    }
    setPictureSelection(std::nullopt);
    commit(std::move(copy), name);
}

bool EditorSession::copyPicture()
{
    const auto selected = pictureSelectionRect();
    const auto area = selected ? normalized(*selected) : std::nullopt;
    if (!area)
        return false;
    prologue();
    // Cut from the rendered picture and not from the base image, so earlier pixel edits are in the
    // copy.
    const QImage cut = picture().copy(pixelRects::integral(*area));
    if (cut.isNull())
        return false;
    const auto png = ImageEncoder::encode(cut, ImageFormat::png, 1, m_scale);
    // Without a clipboard nothing was copied, and saying so would lose the user's pixels.
    if (!png || !m_pasteboard) {
        announceNotice(PictureNotice::failed(copyPictureName()));
        return false;
    }
    m_pasteboard->copyImage(*png);
    announceNotice(PictureNotice::copied());
    return true;
}

void EditorSession::pastePicture()
{
    const auto decoded = m_pasteboard ? m_pasteboard->readImage() : std::nullopt;
    if (!decoded || decoded->image.isNull()) {
        announceNotice(PictureNotice::nothingToPaste());
        return;
    }
    // Keeps the size in points: 200 × 100 pixels at scale 1 become 400 × 200 in a picture of scale
    // 2.
    const double factor = m_scale / std::max(decoded->scale, 1.0);
    const Size size{factor * decoded->image.width(), factor * decoded->image.height()};
    // Checked both as read and as placed, because going from scale 1 to 2 makes four times the
    // pixels. The qint64 cast matters: 50000 × 50000 is 2.5 billion, more than a 32-bit int holds.
    if (qint64(decoded->image.width()) * decoded->image.height() > ImageDecoder::maxPixelCount
        || size.width * size.height > double(ImageDecoder::maxPixelCount)) {
        announceNotice(PictureNotice::tooLarge());
        return;
    }
    // Stored in its own pixels; the rectangle alone carries the scaled size.
    const auto png = ImageEncoder::encode(decoded->image, ImageFormat::png, 1, decoded->scale);
    if (!png) {
        announceNotice(PictureNotice::failed(pastePictureName()));
        return;
    }
    prologue();
    const Point center = m_document.pictureRect().center();
    // Rounding puts the corner on a whole pixel: a width of 401 centred on x 500 would start at
    // 299.5 and starts at 300.
    const Rect rect(std::round(center.x - size.width / 2), std::round(center.y - size.height / 2), size.width,
                    size.height);
    AnnotationDocument copy = m_document;
    const PixelEdit image{QUuid::createUuid(), PixelEdit::Image{*png, rect}};
    copy.pixelEdits.append(image);
    setPictureSelection(PictureSelection::edit(image.id));
    commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Paste")));
}

void EditorSession::cropToPictureSelection()
{
    const auto selected = pictureSelectionRect();
    const auto area = selected ? normalized(*selected) : std::nullopt;
    // The same 4 pixel minimum as in applyCrop().
    if (!area || area->width < 4 || area->height < 4)
        return;
    prologue();
    AnnotationDocument copy = m_document;
    // A selection of the whole picture removes the crop instead of storing one.
    copy.crop = *area == m_document.fullRect() ? std::nullopt : area;
    setPictureSelection(std::nullopt);
    commit(std::move(copy), editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Crop")));
}

} // namespace tarnwick

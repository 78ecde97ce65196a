#pragma once

#include "Tarnwick/EditorModel/Rendering/RedactionEffects.h"

#include <QByteArray>
#include <QImage>

#include <optional>

// A capture's picture mirrored or scaled as a whole, with its edit data made to follow: each
// mark is mirrored or scaled with the picture. Pixel edits and redactions are drawn into the
// new picture as well, so that the picture itself never shows what a redaction hides, whatever
// becomes of the edit data (a redaction stays a mark too). Edit data that cannot follow (not
// readable in whole, made for another picture) are not carried over.
namespace tarnwick::PictureTransform {

struct Result {
    QImage picture;
    // The edit data of the new picture; nothing when there are none to carry over.
    std::optional<QByteArray> projectData;
    // The pixel edits are part of the picture now, no longer edits of their own.
    bool pixelEditsDrawnIn = false;
    // The capture's edit data could not follow (unreadable in part or whole, or for another
    // picture): what was readable of their redactions and pixel edits is drawn in, the rest
    // stays behind.
    bool editsLeftBehind = false;
};

// Left and right exchanged. `pointScale`: the capture's pixels per point. Nothing when the
// picture or its edits cannot be drawn.
std::optional<Result> mirrored(const QImage& picture, const std::optional<QByteArray>& projectData, double pointScale,
                               RedactionEffects::Options effects = {});

// Resampled by `factor` (as ImageProcessing::scale); lines and text scaled alike.
std::optional<Result> scaled(const QImage& picture, const std::optional<QByteArray>& projectData, double pointScale,
                             double factor, RedactionEffects::Options effects = {});

} // namespace tarnwick::PictureTransform

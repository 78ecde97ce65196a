#pragma once

#include "Tarnwick/Core/Images/ImageDecoder.h"
#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Model/ModelResult.h"

#include <QByteArray>
#include <QLatin1StringView>

namespace tarnwick {

// A project file (".shot"): a picture as PNG bytes, its pixels per point and its document,
// from which the editor restores every mark and pixel edit as editable. JSON with the keys
// "version", "image" (Base64), "scale" and "document" (the edit data).
struct ShotProject {
    static constexpr QLatin1StringView fileExtension{"shot"};
    static constexpr QLatin1StringView typeIdentifier{"com.fenwold.quillmere.shot"};
    // The MIME type the file type is declared as on the desktop.
    static constexpr QLatin1StringView mimeType{"application/x-quillmere-shot"};
    static constexpr qint64 currentVersion = 4;

    // The largest picture a project holds: more than a PNG of any picture the decoder takes
    // can need (four bytes a pixel, and a byte a row, before compression).
    static constexpr qint64 maxImageBytes = 5 * ImageDecoder::maxPixelCount;
    // The largest document: pasted pictures are kept in it as PNG.
    static constexpr qint64 maxDocumentBytes = qint64(256) << 20;
    // The largest file read: the picture's text with room for its escaped slashes (about one
    // character in 64), and the document.
    static constexpr qint64 maxDataBytes = 4 * ((maxImageBytes + 2) / 3) * 17 / 16 + maxDocumentBytes + 4096;
    // No display has more pixels per point; more would only make every margin enormous.
    static constexpr double maxScale = 16;

    // 2 or 4 when written here; any integer when read.
    qint64 version = 2;
    // The picture without marks and pixel edits, as PNG.
    QByteArray image;
    double scale = 1;
    AnnotationDocument document;

    ShotProject() = default;
    // Version 4 when the document holds a pixel edit, else 2 (readers older than pixel edits
    // still open it).
    ShotProject(QByteArray image, double scale, AnnotationDocument document);

    // Written by a newer program, which may have stored marks this one left out.
    bool isFromNewerApp() const { return version > currentVersion; }

    // Compact JSON. Fails on a number that is not finite, on a scale outside (0, maxScale],
    // and on a picture or document above their limits: what could not be read back is not
    // written.
    ModelResult<QByteArray> data() const;
    // Fails on data above maxDataBytes before looking into them; on anything but one object
    // with the four keys; on Base64 that does not decode; on
    // a scale outside (0, maxScale]; on a PNG that declares more pixels than the decoder
    // takes; and on a document that cannot be read. Bytes that are no PNG at all are the
    // caller's to find out when it decodes them.
    static ModelResult<ShotProject> fromData(const QByteArray& data);
};

} // namespace tarnwick

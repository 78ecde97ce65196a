#include "Tarnwick/EditorModel/Model/ShotProject.h"

#include "Tarnwick/EditorModel/Model/ModelJson.h"
#include "Tarnwick/EditorModel/Model/ProjectText.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <optional>

namespace tarnwick {

namespace {

using L = QLatin1StringView;

bool isUsableScale(double scale)
{
    return std::isfinite(scale) && scale > 0 && scale <= ShotProject::maxScale;
}

ModelError scaleError()
{
    return {QStringLiteral("The project's scale is not a number above 0 and at most %1").arg(ShotProject::maxScale)};
}

// Base64 text of n bytes is 4 × ceil(n / 3) characters.
constexpr qint64 maxImageText = 4 * ((ShotProject::maxImageBytes + 2) / 3);

quint32 bigEndian(const QByteArray& bytes, qsizetype at)
{
    return quint32(uchar(bytes[at])) << 24 | quint32(uchar(bytes[at + 1])) << 16 | quint32(uchar(bytes[at + 2])) << 8
         | quint32(uchar(bytes[at + 3]));
}

// A PNG must declare, in its header chunk, a size the decoder takes; bytes that are no PNG
// are left to the caller's decoding.
std::optional<ModelError> pictureError(const QByteArray& image)
{
    static const QByteArray signature("\x89PNG\r\n\x1a\n", 8);
    if (!image.startsWith(signature))
        return std::nullopt;
    if (image.size() < 24 || image.mid(12, 4) != "IHDR")
        return ModelError{QStringLiteral("The project's picture is a PNG without its header")};
    const qint64 width = bigEndian(image, 16);
    const qint64 height = bigEndian(image, 20);
    if (width == 0 || height == 0 || width > ImageDecoder::maxPixelCount / height)
        return ModelError{QStringLiteral("The project's picture declares %1 × %2 pixels, more than can be opened")
                              .arg(width)
                              .arg(height)};
    return std::nullopt;
}

struct Members {
    std::optional<QJsonValue> version;
    std::optional<QByteArrayView> image;
    std::optional<QJsonValue> scale;
    std::optional<QByteArrayView> document;
};

ModelResult<Members> readMembers(const QByteArray& data)
{
    TARNWICK_TRY(list, ProjectText::members(data));
    Members members;
    for (const ProjectText::Member& member : list) {
        // Values of other keys must still be JSON, though they are not used.
        const bool raw = member.key == u"image" || member.key == u"document";
        std::optional<QJsonValue> parsed;
        if (!raw) {
            parsed = ProjectText::value(member.value);
            if (!parsed)
                return ModelError{QStringLiteral("The project's \"%1\" is not JSON").arg(member.key)};
        }
        if (member.key == u"version")
            members.version = parsed;
        else if (member.key == u"scale")
            members.scale = parsed;
        // The picture and the document are read raw, so a first one that a second replaced
        // would never be checked: a key given twice is refused.
        else if (member.key == u"image" && !members.image)
            members.image = member.value;
        else if (member.key == u"document" && !members.document)
            members.document = member.value;
        else if (raw)
            return ModelError{QStringLiteral("The project's \"%1\" is given twice").arg(member.key)};
    }
    return members;
}

ModelResult<QByteArray> readImage(const std::optional<QByteArrayView>& value)
{
    if (!value || value->front() != '"')
        return ModelJson::missing(L("image"), L("a string"));
    // Each escape stands for at least one character less: the text is no longer than this,
    // and a picture too large is refused before anything is allocated for it.
    if (value->size() - 2 - value->count('\\') > maxImageText)
        return ModelError{QStringLiteral("The project's picture is larger than can be opened")};
    auto text = ProjectText::string(*value);
    if (!text)
        return ModelJson::missing(L("image"), L("a string"));
    auto decoded = ProjectText::fromBase64(*text);
    if (!decoded)
        return ModelError{QStringLiteral("The project's picture is not Base64 text")};
    return std::move(*decoded);
}

} // namespace

ShotProject::ShotProject(QByteArray image, double scale, AnnotationDocument document)
    : version(document.pixelEdits.isEmpty() ? 2 : 4),
      image(std::move(image)),
      scale(scale),
      document(std::move(document))
{ }

ModelResult<QByteArray> ShotProject::data() const
{
    if (!std::isfinite(scale))
        return ModelJson::notFinite(L("The project"));
    if (!isUsableScale(scale))
        return scaleError();
    if (image.size() > maxImageBytes)
        return ModelError{QStringLiteral("The picture is too large for a project")};
    TARNWICK_TRY(documentData, document.projectData());
    if (documentData.size() > maxDocumentBytes)
        return ModelError{QStringLiteral("The document is too large for a project")};

    // Qt writes the small values; the picture's text is appended as it stands.
    QByteArray head = QJsonDocument(QJsonObject{{L("version"), version}, {L("scale"), scale}}).toJson(QJsonDocument::Compact);
    head.chop(1);
    QByteArray out;
    // The picture's text, its escaped slashes (one symbol in 64 on average) and the rest.
    const qsizetype imageText = 4 * ((image.size() + 2) / 3);
    out.reserve(head.size() + documentData.size() + imageText + imageText / 48 + 32);
    out.append(head).append(",\"document\":").append(documentData).append(",\"image\":");
    ProjectText::appendBase64String(out, image);
    out.append('}');
    return out;
}

ModelResult<ShotProject> ShotProject::fromData(const QByteArray& data)
{
    if (data.size() > maxDataBytes)
        return ModelError{QStringLiteral("The project is larger than can be opened")};
    TARNWICK_TRY(members, readMembers(data));
    if (!members.version)
        return ModelJson::missing(L("version"), L("an integer"));
    TARNWICK_TRY(version, ModelJson::integer(QJsonObject{{L("version"), *members.version}}, L("version")));
    if (!members.scale || !members.scale->isDouble())
        return ModelJson::missing(L("scale"), L("a number"));
    const double scale = members.scale->toDouble();
    if (!isUsableScale(scale))
        return scaleError();
    if (!members.document || members.document->front() != '{')
        return ModelJson::missing(L("document"), L("an object"));
    if (members.document->size() > maxDocumentBytes)
        return ModelError{QStringLiteral("The project's document is larger than can be opened")};
    TARNWICK_TRY(image, readImage(members.image));
    if (const auto error = pictureError(image))
        return *error;
    TARNWICK_TRY(document, AnnotationDocument::fromProjectData(members.document->toByteArray()));

    ShotProject project;
    project.version = version;
    project.image = std::move(image);
    project.scale = scale;
    project.document = std::move(document);
    return project;
}

} // namespace tarnwick

#include "Tarnwick/Pin/PinPicturing.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Core/ImageDecoder.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace tarnwick {

QCoro::Task<std::optional<QImage>> LibraryPinPictures::picture(CaptureItem item)
{
    auto decoding = ImageDecoder::loadInBackground(item.historyURL.toLocalFile());
    const std::optional<QImage> image = co_await decoding;
    if (!image)
        co_return std::nullopt;
    auto loading = m_library.loadProject(item);
    const CaptureResult<std::optional<QByteArray>> project = co_await loading;
    const std::optional<QByteArray> edits = project ? project.value() : std::nullopt;
    const double scale = item.record.scale;
    auto rendering = QtConcurrent::run([image = *image, edits, scale] {
        return AnnotationRenderer::edited(image, edits, scale);
    });
    co_return co_await rendering;
}

} // namespace tarnwick

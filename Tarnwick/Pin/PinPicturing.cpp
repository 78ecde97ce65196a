#include "Tarnwick/Pin/PinPicturing.h"

#include "Tarnwick/CaptureLibrary/CaptureLibrary.h"
#include "Tarnwick/Core/Images/Bitmap.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"

#include <QtConcurrent/QtConcurrentRun>

#include <QCoro/QCoroFuture>

namespace tarnwick {

QCoro::Task<std::optional<QImage>> LibraryPinPictures::picture(CaptureItem item)
{
    // Both start at once; a capture just delivered comes from memory.
    auto loading = m_library.loadImage(item);
    auto reading = m_library.loadProject(item);
    const std::optional<QImage> image = co_await loading;
    const CaptureResult<std::optional<QByteArray>> project = co_await reading;
    if (!image)
        co_return std::nullopt;
    const std::optional<QByteArray> edits = project ? project.value() : std::nullopt;
    const double scale = item.record.scale;
    auto rendering = QtConcurrent::run([image = *image, edits, scale] {
        // Once here rather than by every redaction over the picture.
        return AnnotationRenderer::edited(Bitmap::standardized(image), edits, scale);
    });
    co_return co_await rendering;
}

} // namespace tarnwick

#include "Tarnwick/EditorModel/Rendering/ShippedFont.h"

#include <QByteArray>
#include <QFontDatabase>
#include <QResource>

namespace tarnwick {

int ShippedFont::add(const QString& resourcePath)
{
    const QResource resource(resourcePath);
    if (!resource.isValid() || resource.size() <= 0)
        return -1;
    // The fonts are stored uncompressed (see the module's CMakeLists.txt); a compressed one
    // can only be registered from an unpacked copy.
    if (resource.compressionAlgorithm() != QResource::NoCompression)
        return QFontDatabase::addApplicationFontFromData(resource.uncompressedData());
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(resource.data()), resource.size());
    return QFontDatabase::addApplicationFontFromData(bytes);
}

} // namespace tarnwick

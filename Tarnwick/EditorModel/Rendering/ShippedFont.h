#pragma once

#include <QString>

namespace tarnwick {

// A font among the application's resources, registered with Qt from the resource's own
// bytes. Qt's addApplicationFont() reads a resource into a copy on the heap and keeps it for
// as long as the process runs (1.8 MB for the five faces); the resource itself stays in the
// executable's pages, of which only those that glyphs are read from are ever touched.
namespace ShippedFont {

// Qt's application font id, or -1 when the resource is missing or not a font.
int add(const QString& resourcePath);

} // namespace ShippedFont

} // namespace tarnwick

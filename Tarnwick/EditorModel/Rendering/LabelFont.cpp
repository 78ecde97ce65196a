#include "Tarnwick/EditorModel/Rendering/LabelFont.h"

#include "Tarnwick/EditorModel/Rendering/ShippedFont.h"

#include <QFontDatabase>
#include <QStringList>

#include <cmath>

namespace tarnwick {

namespace {

const QString shippedFont = QStringLiteral(":/Tarnwick_EditorModel/fonts/DejaVuSans-Bold.ttf");
// Below this Qt's font engines give up; labels that small are invisible anyway.
constexpr double smallestSize = 0.01;

QString registeredFamily()
{
    const int id = ShippedFont::add(shippedFont);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        qWarning("The label font %s could not be loaded", qPrintable(shippedFont));
        return QStringLiteral("DejaVu Sans");
    }
    return families.front();
}

} // namespace

QString LabelFont::family()
{
    static const QString name = registeredFamily();
    return name;
}

QFont LabelFont::atPixelSize(double size)
{
    QFont font(family());
    font.setBold(true);
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setStyleStrategy(QFont::PreferOutline);
    // Labels are laid out on a 72 dpi device, where a point is a pixel.
    font.setPointSizeF(std::isfinite(size) && size >= smallestSize ? size : smallestSize);
    return font;
}

} // namespace tarnwick

/*
 * Gives each crop proportion a label and, where it has one, a width-over-height number, which the
 * session's crop fitting uses to size a pending crop.
 */
#include "Tarnwick/Editor/Session/CropRatio.h"

#include "Tarnwick/Editor/Session/EditorText.h"

namespace tarnwick::cropRatios {

QString title(CropRatio ratio)
{
    switch (ratio) {
    case CropRatio::free:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Free"));
    case CropRatio::original:
        return editorText(QT_TRANSLATE_NOOP("Tarnwick_Editor", "Original"));
    case CropRatio::square:
        return QStringLiteral("1:1");
    case CropRatio::fourThree:
        return QStringLiteral("4:3");
    case CropRatio::threeTwo:
        return QStringLiteral("3:2");
    case CropRatio::sixteenNine:
        return QStringLiteral("16:9");
    case CropRatio::nineSixteen:
        return QStringLiteral("9:16");
    case CropRatio::fourFive:
        return QStringLiteral("4:5");
    }
    // The switch has no default, so a compiler can warn when an enumerator is added without a
    // label; only a value outside the enumerators gets this far.
    return {};
}

std::optional<double> value(CropRatio ratio, Size imageSize)
{
    switch (ratio) {
    case CropRatio::free:
        return std::nullopt;
    case CropRatio::original:
        // Written as a negation so that a height that is not a number is refused along with zero
        // and negative ones.
        if (!(imageSize.height > 0))
            return std::nullopt;
        return imageSize.width / imageSize.height;
    case CropRatio::square:
        return 1.0;
    case CropRatio::fourThree:
        return 4.0 / 3.0;
    case CropRatio::threeTwo:
        return 1.5;
    case CropRatio::sixteenNine:
        return 16.0 / 9.0;
    case CropRatio::nineSixteen:
        return 0.5625;
    case CropRatio::fourFive:
        return 0.8;
    }
    return std::nullopt;
}

} // namespace tarnwick::cropRatios

#pragma once

#include "Tarnwick/Core/Geometry/Size.h"
#include "Tarnwick/EditorModel/Model/PixelText.h"
#include "Tarnwick/EditorModel/Model/RGBA.h"

#include <QFont>
#include <QString>

#include <optional>

class QPainter;

namespace tarnwick {

// Measures and draws text painted into a picture. The text is laid out in points, at its
// point size, on a 72 dpi device, and drawn magnified by its scale; sizes answered are
// pixels of the picture. The font is the shipped Inter, a face for each of the four weights,
// so that a text measures and looks the same on every machine.
class PixelTextLayout {
public:
    PixelTextLayout() = delete;

    // What the size depends on: alignment and colour do not change it.
    struct SizeKey {
        QString string;
        double fontSize = 0;
        double scale = 1;
        PixelText::Weight weight = PixelText::Weight::regular;
        friend bool operator==(const SizeKey&, const SizeKey&) = default;
    };

    // A string with everything its layout needs.
    struct Attributed {
        QString string;
        QFont font;
        RGBA color;
        PixelText::Alignment alignment = PixelText::Alignment::left;
    };

    // The box in pixels, from the process-wide size cache: the text (one space when it is
    // empty or ends in a line feed, so that its last line counts) laid out unbounded,
    // (ceil(scale × (ceil(w) + 2)), ceil(scale × ceil(h))).
    static Size size(const PixelText& text);
    // Nothing for an empty string.
    static void draw(const PixelText& text, QPainter& painter);
    static QFont font(double pointSize, PixelText::Weight weight);
    // The text's own string, or the one given, with the text's font, colour and alignment.
    static Attributed attributed(const PixelText& text, const std::optional<QString>& string = std::nullopt);

    // The size cache is emptied when a store finds it above this many entries.
    static constexpr qsizetype sizeCacheLimit = 256;
    static qsizetype cachedSizes();
};

size_t qHash(const PixelTextLayout::SizeKey& key, size_t seed = 0);

} // namespace tarnwick

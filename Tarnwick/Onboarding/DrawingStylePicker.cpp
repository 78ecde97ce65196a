/*
 * Offers the drawing styles as tiles, each with a picture of sample marks drawn in that style by
 * the editor's own renderer. The samples are rendered once, kept, and copied from there into the
 * label of each tile. The choice itself lives in the binding passed on to the tiles; the picker
 * holds no copy of it.
 */
#include "Tarnwick/Onboarding/DrawingStylePicker.h"

#include "KestrinKit/KestrinSettingsUI/ChoiceTiles.h"
#include "Tarnwick/EditorModel/Rendering/AnnotationRenderer.h"
#include "Tarnwick/Onboarding/OnboardingText.h"

#include <QHBoxLayout>
#include <QLabel>

#include <map>

namespace tarnwick {

namespace {

// The samples are placed by hand within this area, so changing it means moving them too.
constexpr Size canvas{360, 130};

QString styleTitle(const DrawingStyle& style)
{
    return style == DrawingStyle::classic ? tourText("Classic") : tourText("Pencil");
}

QImage renderPreview(DrawingStyle style)
{
    std::optional<QImage> drawn = AnnotationRenderer::preview(DrawingStylePicker::samples(style), canvas);
    // A failed rendering gives a null image, so the tile is left without a picture.
    if (!drawn)
        return {};
    // Two pixels per point: a picture 360 pixels wide takes up 180 points.
    drawn->setDevicePixelRatio(2);
    return *drawn;
}

} // namespace

QList<Annotation> DrawingStylePicker::samples(DrawingStyle style)
{
    // One fixed id: the pencil's wobble is seeded from it, so the picture is the same at every launch.
    const QUuid id(QStringLiteral("00000000-0000-0000-0000-00000000002A"));
    const LineStyle line = style == DrawingStyle::pencil ? LineStyle::pencil : LineStyle::solid;
    const auto mark = [&](Shape shape) { return Annotation{id, std::move(shape), rgba::red, 6, line}; };
    return {mark(Shape::Rectangle{Rect(20, 22, 140, 86), false}),
            mark(Shape::Arrow{Point{330, 108}, Point{180, 70}, std::nullopt}),
            mark(Shape::Text{Point{200, 14}, QStringLiteral("Aa"), 30, TextStyle::background})};
}

const QImage& DrawingStylePicker::preview(DrawingStyle style)
{
    // Both pictures are drawn at the first use and kept for the process.
    static const std::map<DrawingStyle, QImage> previews{{DrawingStyle::classic, renderPreview(DrawingStyle::classic)},
                                                         {DrawingStyle::pencil, renderPreview(DrawingStyle::pencil)}};
    // A style missing from the map makes at() throw, so a new style needs an entry here too.
    return previews.at(style);
}

DrawingStylePicker::DrawingStylePicker(kestrin::Binding<DrawingStyle> selection, QWidget* parent)
    : QWidget(parent)
    , m_tiles(new kestrin::ChoiceTiles(
          std::move(selection), QList<DrawingStyle>{DrawingStyle::classic, DrawingStyle::pencil},
          std::function<QString(const DrawingStyle&)>(styleTitle), std::function<QWidget*(const DrawingStyle&)>([](const DrawingStyle& style) {
              auto* picture = new QLabel;
              picture->setAlignment(Qt::AlignCenter);
              picture->setPixmap(QPixmap::fromImage(preview(style)));
              return picture;
          })))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_tiles);
}

} // namespace tarnwick

#pragma once

#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QImage>
#include <QList>
#include <QPainter>

// Small fixed scenes of marks for the drawing tests and their golden images.
namespace scenes {

using namespace tarnwick;

inline QUuid id(int n)
{
    return QUuid(0x6F9619FFu + uint(n), 0x8B86, 0xD011, 0xB4, 0x2D, 0x00, 0xC0, 0x4F, 0xC9, 0x64, 0xFF);
}

inline Annotation mark(int n, Shape shape, RGBA color, double width, std::optional<LineStyle> style = std::nullopt)
{
    return {id(n), std::move(shape), color, width, style};
}

// Every stroked and filled kind in one line style, with a counter whose pointer kind
// follows the style (arrow, line, tail).
inline QList<Annotation> strokes(LineStyle style)
{
    const PointerKind pointer = style == LineStyle::solid ? PointerKind::arrow
        : style == LineStyle::dashed                      ? PointerKind::line
                                                          : PointerKind::tail;
    Annotation counter = mark(9, Shape::Counter{{215, 190}, 3}, rgba::red, 3, style);
    counter.pointer = Pointer{{285, 205}, pointer};
    return {
        mark(1, Shape::Arrow{{20, 30}, {110, 60}, std::nullopt}, rgba::red, 4, style),
        mark(2, Shape::Arrow{{20, 100}, {120, 90}, Point{60, 150}}, rgba::blue, 3, style),
        mark(3, Shape::Line{{140, 20}, {220, 50}}, rgba::green, 5, style),
        mark(4, Shape::Rectangle{{140, 70, 80, 50}, false}, rgba::purple, 4, style),
        mark(5, Shape::Rectangle{{240, 20, 100, 40}, true}, rgba::orange, 4, style),
        mark(6, Shape::Ellipse{{240, 80, 100, 60}}, rgba::blue, 3, style),
        mark(7, Shape::Pencil{{{30, 175}, {50, 160}, {70, 195}, {95, 165}, {120, 200}, {150, 170}}}, rgba::black, 4,
             style),
        mark(8, Shape::Highlighter{{{165, 150}, {250, 154}, {335, 150}}}, rgba::yellow, 5, style),
        counter,
    };
}

// Labels of every text style with every pointer kind, counters, and a magnifier's rings.
inline QList<Annotation> labels(std::optional<LineStyle> style)
{
    QList<Annotation> marks;
    const TextStyle styles[] = {TextStyle::plain, TextStyle::outlined, TextStyle::background,
                                TextStyle::pill,  TextStyle::light,    TextStyle::framed};
    const PointerKind kinds[] = {PointerKind::arrow, PointerKind::line, PointerKind::tail};
    const RGBA colors[] = {rgba::red, rgba::blue, rgba::yellow, rgba::green, rgba::purple, rgba::white};
    for (int i = 0; i < 6; ++i) {
        const Point origin{12.0 + (i % 3) * 125, 12.0 + (i / 3) * 80};
        Annotation label = mark(20 + i, Shape::Text{origin, QStringLiteral("Label %1").arg(i), 16, styles[i]},
                                colors[i], 3, style);
        label.pointer = Pointer{{origin.x + 60 + (i % 2) * 30, origin.y + 62}, kinds[i % 3]};
        marks.append(label);
    }
    marks.append(mark(30, Shape::Counter{{30, 200}, 7}, rgba::yellow, 3, style));
    marks.append(mark(31, Shape::Counter{{80, 200}, 12}, rgba::blue, 2, style));
    marks.append(mark(32, Shape::Counter{{130, 200}, -1}, rgba::black, 1, style));
    marks.append(mark(33, Shape::Magnifier{{190, 185, 30, 30}, {290, 165, 70, 70}}, rgba::orange, 3, style));
    return marks;
}

// A light opaque canvas at a zoom, ready to paint in picture pixels.
inline QImage canvas(QSize size, double zoom, QColor ground = QColor(236, 238, 240))
{
    QImage image((QSizeF(size) * zoom).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    return image;
}

// A synthetic screenshot: bands of colour, a gradient and some "text" strokes.
inline QImage screenshot(QSize size)
{
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    QLinearGradient gradient(0, 0, size.width(), 0);
    gradient.setColorAt(0, QColor(30, 90, 200));
    gradient.setColorAt(1, QColor(240, 120, 40));
    painter.fillRect(QRect(0, 0, size.width(), size.height() / 4), gradient);
    painter.setPen(QPen(Qt::black, 2));
    for (int y = size.height() / 3; y < size.height(); y += 14)
        for (int x = 10; x + 40 < size.width(); x += 60)
            painter.drawLine(x, y, x + 30 + (x * 7 + y) % 20, y);
    return image;
}

} // namespace scenes

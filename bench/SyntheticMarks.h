/*
 * Builds a repeatable list of annotations for a picture of a given size. The index of a mark fixes
 * its id, colour, line style and kind of shape, while one seeded generator supplies positions,
 * sizes and widths. Each mark advances that generator, so a second call to make on the same object
 * repeats the ids but continues with new geometry.
 */
#pragma once

#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QUuid>

namespace brackwen::bench {

using namespace tarnwick;

// 500 marks spread over the picture as a busy document has them.
class SyntheticMarks {
public:
    SyntheticMarks(quint32 seed, int width, int height) : m_random(seed), m_width(width), m_height(height) { }

    QList<Annotation> make(int count)
    {
        QList<Annotation> marks;
        for (int i = 0; i < count; ++i)
            marks.append(mark(i));
        return marks;
    }

private:
    Annotation mark(int i)
    {
        const Point a{number(100, m_width - 300), number(100, m_height - 300)};
        // May leave the picture: a.x = 100 with an offset of -250 gives -150.
        const Point b{a.x + number(-300, 300), a.y + number(-200, 200)};
        const Rect box(a.x, a.y, number(60, 320), number(40, 220));
        const RGBA color = rgba::palette[std::size_t(i) % rgba::palette.size()];
        Annotation mark{QUuid::createUuidV5(QUuid(), QString::number(i)), Shape::Line{a, b}, color, number(2, 8)};
        // The test for 3 comes first, so mark 21 is pencil and only mark 7, 14, 28 and the like
        // are dashed.
        mark.lineStyle = i % 3 == 0 ? LineStyle::pencil : (i % 7 == 0 ? LineStyle::dashed : LineStyle::solid);
        switch (i % 12) {
        case 0: mark.shape = Shape::Arrow{a, b, i % 4 == 0 ? std::optional(Point{a.x + 80, b.y}) : std::nullopt}; break;
        case 1: mark.shape = Shape::Line{a, b}; break;
        case 2: mark.shape = Shape::Rectangle{box, false}; break;
        case 3: mark.shape = Shape::Ellipse{box}; break;
        case 4: mark.shape = Shape::Pencil{scribble(a, 40)}; break;
        case 5: mark.shape = Shape::Highlighter{scribble(a, 30)}; break;
        case 6:
            // i / 12 counts the rounds of the switch, so mark 6 takes style 0, mark 18 style 1,
            // and mark 78 style 0 again.
            mark.shape = Shape::Text{a, QStringLiteral("Label %1").arg(i), number(18, 40),
                                     allCases<TextStyle>()[std::size_t(i / 12) % 6]};
            mark.pointer = Pointer{{b.x, b.y + 150}, allCases<PointerKind>()[std::size_t(i / 12) % 3]};
            break;
        case 7:
            mark.shape = Shape::Counter{a, i / 12 + 1};
            if (i % 24 == 7)
                mark.pointer = Pointer{b, PointerKind::arrow};
            break;
        case 8: mark.shape = Shape::Rectangle{box, true}; break;
        case 9: mark.shape = Shape::Arrow{a, b, std::nullopt}; break;
        case 10:
            // About 40 redactions: a third of each mode.
            mark.shape = Shape::Redact{box, allCases<RedactMode>()[std::size_t(i / 12) % 3]};
            break;
        default:
            // Here i % 12 is 11: marks 11 and 83 become magnifiers, 23 and 167 spotlights, the
            // others long scribbles.
            if (i % 72 == 11)
                mark.shape = Shape::Magnifier{Rect(a.x, a.y, 60, 60), Rect(b.x, b.y, 180, 180)};
            else if (i % 144 == 23)
                mark.shape = Shape::Spotlight{box};
            else
                mark.shape = Shape::Pencil{scribble(a, 60)};
        }
        return mark;
    }

    QList<Point> scribble(Point from, int points)
    {
        QList<Point> path;
        Point at = from;
        for (int k = 0; k < points; ++k) {
            // x grows by at least 2 each step, so the path runs rightwards and never doubles back.
            at = {at.x + number(2, 9), at.y + number(-8, 8)};
            path.append(at);
        }
        return path;
    }

    // Includes low but not high. With low above high, as for a width under 400, the result still
    // lies between the two.
    double number(double low, double high) { return low + (high - low) * m_random.generateDouble(); }

    QRandomGenerator m_random;
    int m_width;
    int m_height;
};

} // namespace brackwen::bench

/*
 * Produces annotations whose shape, colour, line and optional fields are drawn from one seeded
 * generator. Each call first makes an id, then a shape with its payload, then the remaining
 * fields, and leaves the generator further on. Adding, removing or reordering a draw therefore
 * changes the marks that follow for the same seed.
 */
#pragma once

#include "Tarnwick/EditorModel/Model/Annotation.h"

#include <QRandomGenerator>

// Marks of every kind with random geometry and random optional fields, from a fixed seed so
// that a failure can be repeated.
class RandomMarks {
public:
    explicit RandomMarks(quint32 seed) : m_random(seed) { }

    tarnwick::Annotation next()
    {
        using namespace tarnwick;
        Annotation mark;
        mark.id = QUuid::createUuidV5(QUuid(), QString::number(m_random.generate64()));
        mark.shape = shape();
        mark.color = {unit(), unit(), unit(), unit()};
        mark.lineWidth = number(0, 40);
        // The three optional fields are decided separately, so marks turn up with none, some or
        // all of them set.
        if (coin())
            mark.lineStyle = pick(allCases<LineStyle>());
        if (coin())
            mark.pointer = Pointer{point(), pick(allCases<PointerKind>())};
        if (coin())
            mark.smoothing = pick(allCases<StrokeSmoothing>());
        return mark;
    }

private:
    tarnwick::Shape shape()
    {
        using namespace tarnwick;
        // The limit must match the cases: 0 to 9 have their own label and 10 falls to the default.
        // A new kind needs a higher limit as well as a label, or it is not drawn.
        switch (m_random.bounded(11)) {
        case 0: return Shape::Arrow{point(), point(), coin() ? std::optional(point()) : std::nullopt};
        case 1: return Shape::Line{point(), point()};
        case 2: return Shape::Rectangle{rect(), coin()};
        case 3: return Shape::Ellipse{rect()};
        case 4: return Shape::Pencil{points()};
        case 5: return Shape::Highlighter{points()};
        case 6: return Shape::Text{point(), text(), number(1, 200), pick(allCases<TextStyle>())};
        // All 64 bits are used, so the number can be negative or too large for a double to hold
        // exactly.
        case 7: return Shape::Counter{point(), qint64(m_random.generate64())};
        case 8: return Shape::Redact{rect(), pick(allCases<RedactMode>())};
        case 9: return Shape::Spotlight{rect()};
        default: return Shape::Magnifier{rect(), rect()};
        }
    }

    template <typename Array>
    typename Array::value_type pick(const Array& cases)
    {
        // The list must not be empty, as there would be no element to return.
        return cases[m_random.bounded(quint32(cases.size()))];
    }
    bool coin() { return m_random.bounded(2) == 1; }
    double unit() { return m_random.generateDouble(); }
    double number(double low, double high) { return low + (high - low) * unit(); }
    tarnwick::Point point() { return {number(-500, 5000), number(-500, 5000)}; }
    tarnwick::Rect rect() { return {number(-500, 5000), number(-500, 5000), number(-300, 900), number(-300, 900)}; }
    QList<tarnwick::Point> points()
    {
        QList<tarnwick::Point> list;
        // 0 to 39 points, so a stroke without points is among the results.
        for (quint32 i = m_random.bounded(40); i > 0; --i)
            list.append(point());
        return list;
    }
    QString text()
    {
        // Line breaks, quotes and non-ASCII letters make the text go through JSON escaping and
        // UTF-8. The index drawn below runs from 0 to 5 and must follow the number of pieces.
        static const QString pieces[] = {QStringLiteral("Look"), QStringLiteral("\n"), QStringLiteral("ñ"),
                                         QStringLiteral("→"), QStringLiteral(" "), QStringLiteral("\"q\"")};
        QString s;
        for (quint32 i = m_random.bounded(6); i > 0; --i)
            s += pieces[m_random.bounded(6)];
        return s;
    }

    QRandomGenerator m_random;
};

/*
 * Builds annotation documents for round-trip tests by drawing sizes, crops, marks and pixel edits
 * from a seeded generator. The marks come from a second generator with its own seed, and both
 * advance with use, so a document depends on the calls made before it. To repeat a failure, repeat
 * the seed and the same sequence of calls.
 */
#pragma once

#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/tests/Model/RandomMarks.h"

#include <QRandomGenerator>

// Documents with random marks, pixel edits of every kind and random crops, from a fixed seed
// so that a failure can be repeated.
class RandomDocuments {
public:
    // The marks get a neighbouring seed so that the two generators don't run through the same
    // numbers.
    explicit RandomDocuments(quint32 seed) : m_random(seed), m_marks(seed + 1) { }

    tarnwick::AnnotationDocument next()
    {
        using namespace tarnwick;
        AnnotationDocument document(Size{double(1 + m_random.bounded(5000)), double(1 + m_random.bounded(5000))});
        if (coin())
            document.crop = rect();
        // bounded() excludes its limit, so a document gets 0 to 11 marks.
        for (quint32 i = m_random.bounded(12); i > 0; --i)
            document.annotations.append(m_marks.next());
        // About half of the documents stay without pixel edits, which lets a test meet both kinds;
        // the others get 1 to 6.
        if (coin()) {
            for (quint32 i = 1 + m_random.bounded(6); i > 0; --i)
                document.pixelEdits.append(pixelEdit());
        }
        return document;
    }

    tarnwick::PixelEdit pixelEdit()
    {
        using namespace tarnwick;
        // The id is derived from the generator, since createUuid() would differ from run to run.
        const QUuid id = QUuid::createUuidV5(QUuid(), QString::number(m_random.generate64()));
        switch (m_random.bounded(5)) {
        case 0: return {id, PixelEdit::Fill{rect(), color()}};
        case 1: return {id, PixelEdit::Piece{rect(), point(), coin() ? std::optional(color()) : std::nullopt}};
        case 2: {
            // 0 to 63 arbitrary bytes, not a real PNG: enough to show that the bytes survive, but
            // not something to decode.
            QByteArray png(int(m_random.bounded(64)), Qt::Uninitialized);
            for (char& c : png)
                c = char(m_random.bounded(256));
            return {id, PixelEdit::Image{png, rect()}};
        }
        case 3:
            return {id, PixelText(point(), coin() ? QStringLiteral("Ünïcode →\nline") : QString(), number(1, 300),
                                  number(0, 4), pick(allCases<PixelText::Weight>()), color(),
                                  pick(allCases<PixelText::Alignment>()))};
        default: {
            QList<Point> points;
            for (quint32 i = m_random.bounded(30); i > 0; --i)
                points.append(point());
            return {id, PixelEdit::Brush{points, number(0, 80), color()}};
        }
        }
    }

private:
    template <typename Array>
    typename Array::value_type pick(const Array& cases)
    {
        return cases[m_random.bounded(quint32(cases.size()))];
    }
    bool coin() { return m_random.bounded(2) == 1; }
    double number(double low, double high) { return low + (high - low) * m_random.generateDouble(); }
    tarnwick::Point point() { return {number(-500, 5000), number(-500, 5000)}; }
    // Width and height may be negative, so flipped rectangles turn up as well.
    tarnwick::Rect rect() { return {number(-500, 5000), number(-500, 5000), number(-300, 900), number(-300, 900)}; }
    tarnwick::RGBA color() { return {number(0, 1), number(0, 1), number(0, 1), number(0, 1)}; }

    QRandomGenerator m_random;
    RandomMarks m_marks;
};

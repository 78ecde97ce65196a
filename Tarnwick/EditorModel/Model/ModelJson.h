#pragma once

#include "Tarnwick/Core/Geometry/Point.h"
#include "Tarnwick/Core/Geometry/Rect.h"
#include "Tarnwick/EditorModel/Model/ModelResult.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QUuid>

#include <span>

namespace tarnwick {

// The JSON building blocks of the edit data: a point is [x, y], a rectangle
// [[x, y], [width, height]], a list of points an array of points, a UUID its hyphenated text
// (written in upper case, read in either case), a float a number.
struct ModelJson {
    ModelJson() = delete;

    static ModelResult<double> number(const QJsonObject& object, QLatin1StringView key);
    static ModelResult<qint64> integer(const QJsonObject& object, QLatin1StringView key);
    static ModelResult<bool> boolean(const QJsonObject& object, QLatin1StringView key);
    static ModelResult<QString> string(const QJsonObject& object, QLatin1StringView key);
    static ModelResult<QJsonObject> object(const QJsonObject& object, QLatin1StringView key);
    static ModelResult<Point> point(const QJsonObject& object, QLatin1StringView key);
    static ModelResult<Rect> rect(const QJsonObject& object, QLatin1StringView key);
    static ModelResult<QList<Point>> points(const QJsonObject& object, QLatin1StringView key);
    static ModelResult<QUuid> uuid(const QJsonObject& object, QLatin1StringView key);

    // A value stored as one of several cases: the object holds exactly one of the case names
    // (other keys are ignored), and its value is an object.
    struct Case {
        std::size_t index = 0;
        QJsonObject inner;
    };
    static ModelResult<Case> oneCase(const QJsonObject& object, std::span<const QLatin1StringView> names);

    // A bare value: nothing when it is not an array of two numbers (more elements are ignored).
    static std::optional<Point> point(const QJsonValue& value);

    static QString uuidText(const QUuid& id);
    static ModelError missing(QLatin1StringView key, QLatin1StringView what);

    // Builds JSON numbers and notes whether any of them was not finite: such a value cannot be
    // stored, and the caller then reports an error instead of writing.
    class Writer {
    public:
        QJsonValue number(double value);
        QJsonArray point(Point p);
        QJsonArray rect(const Rect& r);
        QJsonArray points(const QList<Point>& list);

        bool allFinite() const { return m_allFinite; }

    private:
        bool m_allFinite = true;
    };

    static ModelError notFinite(QLatin1StringView what);
};

} // namespace tarnwick

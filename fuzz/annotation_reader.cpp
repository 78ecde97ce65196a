// Marks and shapes of the edit data: whatever is read must hold only values within the
// drawable range, be written back and read again as the same mark, or the editor would lose
// it (or draw something different) at its next save.

#include "fuzz/support/Drawable.h"
#include "fuzz/support/FuzzSupport.h"

#include "Tarnwick/EditorModel/Model/Annotation.h"
#include "Tarnwick/EditorModel/Model/DrawableRange.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cstdint>

using namespace brackwen::fuzz;
using namespace tarnwick;

namespace {

// The point and rectangle overloads beside this file's own.
using brackwen::fuzz::drawable;

bool drawable(const Shape& shape)
{
    if (const auto* a = shape.as<Shape::Arrow>())
        return drawable(a->from) && drawable(a->to) && (!a->control || drawable(*a->control));
    if (const auto* l = shape.as<Shape::Line>())
        return drawable(l->from) && drawable(l->to);
    if (const auto* r = shape.as<Shape::Rectangle>())
        return drawable(r->rect);
    if (const auto* e = shape.as<Shape::Ellipse>())
        return drawable(e->rect);
    if (const auto* p = shape.as<Shape::Pencil>())
        return std::all_of(p->points.begin(), p->points.end(), [](Point q) { return drawable(q); });
    if (const auto* h = shape.as<Shape::Highlighter>())
        return std::all_of(h->points.begin(), h->points.end(), [](Point q) { return drawable(q); });
    if (const auto* t = shape.as<Shape::Text>())
        return drawable(t->origin) && within(t->fontSize, DrawableRange::sizeLimit);
    if (const auto* c = shape.as<Shape::Counter>())
        return drawable(c->center);
    if (const auto* r = shape.as<Shape::Redact>())
        return drawable(r->rect);
    if (const auto* s = shape.as<Shape::Spotlight>())
        return drawable(s->rect);
    const auto* m = shape.as<Shape::Magnifier>();
    return drawable(m->source) && drawable(m->lens);
}

QJsonValue throughText(const QJsonObject& object)
{
    return QJsonDocument::fromJson(QJsonDocument(object).toJson(QJsonDocument::Compact)).object();
}

void readMark(const QJsonValue& value)
{
    const auto mark = Annotation::fromJson(value);
    if (!mark) {
        FUZZ_CHECK(!mark.error().description.isEmpty());
        return;
    }
    FUZZ_CHECK(drawable(mark->shape));
    FUZZ_CHECK(within(mark->lineWidth, DrawableRange::sizeLimit));
    FUZZ_CHECK(!mark->pointer || drawable(mark->pointer->tip));

    const auto written = mark->toJson();
    FUZZ_CHECK(written.hasValue());
    const auto reread = Annotation::fromJson(throughText(written.value()));
    FUZZ_CHECK(reread.hasValue());
    FUZZ_CHECK(reread.value() == mark.value());
    FUZZ_CHECK(qHash(reread.value()) == qHash(mark.value()));
}

void readShape(const QJsonValue& value)
{
    const auto shape = Shape::fromJson(value);
    if (!shape) {
        FUZZ_CHECK(!shape.error().description.isEmpty());
        return;
    }
    FUZZ_CHECK(drawable(shape.value()));
    const auto written = shape->toJson();
    FUZZ_CHECK(written.hasValue() && written->size() == 1);
    const auto reread = Shape::fromJson(throughText(written.value()));
    FUZZ_CHECK(reread.hasValue() && reread.value() == shape.value());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size)));
    // A document's list of marks, or one mark; every object is also tried as a shape and as
    // the shape it holds.
    const QJsonArray values = document.isArray() ? document.array() : QJsonArray{document.object()};
    for (const QJsonValue& value : values) {
        readMark(value);
        readShape(value);
        readShape(value.toObject().value(QLatin1StringView("shape")));
    }
    return 0;
}

// A capture's edit data ("document.json") and the pixel edits inside it: whatever is read must
// hold only drawable values, be written back and read again as the same document (or the
// editor would lose marks at its next save), and the count of unreadable elements must agree
// with what the reading left out.

#include "fuzz/support/Drawable.h"
#include "fuzz/support/FuzzSupport.h"

#include "Tarnwick/EditorModel/Model/AnnotationDocument.h"
#include "Tarnwick/EditorModel/Model/DrawableRange.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cstdint>

using namespace brackwen::fuzz;
using namespace tarnwick;

namespace {

// The point and rectangle overloads beside this file's own.
using brackwen::fuzz::drawable;

bool drawable(const PixelEdit& edit)
{
    if (const auto* f = std::get_if<PixelEdit::Fill>(&edit.kind))
        return drawable(f->rect);
    if (const auto* p = std::get_if<PixelEdit::Piece>(&edit.kind))
        return drawable(p->source) && drawable(p->origin);
    if (const auto* i = std::get_if<PixelEdit::Image>(&edit.kind))
        return drawable(i->rect);
    if (const auto* t = std::get_if<PixelText>(&edit.kind))
        return drawable(t->origin) && within(t->fontSize, DrawableRange::sizeLimit) && t->scale >= 1
            && within(t->scale, DrawableRange::sizeLimit);
    const auto& b = std::get<PixelEdit::Brush>(edit.kind);
    return within(b.width, DrawableRange::sizeLimit)
        && std::all_of(b.points.begin(), b.points.end(), [](Point p) { return drawable(p); });
}

qsizetype listSize(const QByteArray& data, QLatin1StringView key)
{
    return QJsonDocument::fromJson(data).object().value(key).toArray().size();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype unreadable = AnnotationDocument::unreadableMarks(bytes);
    FUZZ_CHECK(unreadable >= 0);
    const auto document = AnnotationDocument::fromProjectData(bytes);
    if (!document) {
        FUZZ_CHECK(!document.error().description.isEmpty());
        return 0;
    }
    FUZZ_CHECK(document->pointScale == 2);
    FUZZ_CHECK(std::all_of(document->pixelEdits.begin(), document->pixelEdits.end(),
                           [](const PixelEdit& e) { return drawable(e); }));
    // What was left out is what the count says.
    FUZZ_CHECK(document->annotations.size() + document->pixelEdits.size() + unreadable
               == listSize(bytes, QLatin1StringView("annotations")) + listSize(bytes, QLatin1StringView("pixelEdits")));

    const auto written = document->projectData();
    FUZZ_CHECK(written.hasValue());
    FUZZ_CHECK(AnnotationDocument::unreadableMarks(written.value()) == 0);
    const auto reread = AnnotationDocument::fromProjectData(written.value());
    FUZZ_CHECK(reread.hasValue());
    FUZZ_CHECK(reread.value() == document.value());
    FUZZ_CHECK(qHash(reread.value()) == qHash(document.value()));
    FUZZ_CHECK(reread->projectData().value() == written.value());
    return 0;
}
